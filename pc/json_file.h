// JSON sweeps: the notes and every reading with its quantities by name.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "sweep.h"

namespace qorax
{
void writeJson(const Sweep& sweep, std::ostream& out);
// `name` labels errors: "<name>, line <n>: ..." for bad JSON, "<name>, point <n>: ..." else.
Sweep readJsonSweep(std::istream& in, const std::string& name);
}  // namespace qorax
