// Touchstone v1.1 one-port files: the program's own (# Hz S RI R 50, its notes and marks
// in comments) written, and any program's read through the project's Touchstone reader.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "sweep.h"

namespace qorax
{
void writeTouchstone(const Sweep& sweep, std::ostream& out);
// `name` labels errors: "<name>, line <n>: <reason>".
Sweep readTouchstoneSweep(std::istream& in, const std::string& name);
}  // namespace qorax
