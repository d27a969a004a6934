// JSON sweeps: the notes and every reading with its quantities by name.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <istream>
#include <ostream>
#include <string>

#include "sweep.h"

namespace qorax
{
void writeJson(const Sweep& sweep, std::ostream& out);
// One point as the file has it: hz, r, x, swr, return_loss_db, ... uncorrected.
nlohmann::json readingJson(const Reading& reading, double referenceOhms);
// `name` labels errors: "<name>, line <n>: ..." for bad JSON, "<name>, point <n>: ..." else.
Sweep readJsonSweep(std::istream& in, const std::string& name);
}  // namespace qorax
