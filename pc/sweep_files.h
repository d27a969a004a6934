// The program's files: Touchstone (.s1p), CSV and JSON, written and read back; other
// programs' Touchstone files (S, Z or Y; RI, MA or DB; any unit and reference) read alike.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "sweep.h"

namespace qorax
{
// .s1p, .csv or .json, in any case.
bool hasSweepFileEnding(const std::string& path);
// By the file's ending: .s1p, .csv or .json; allColumns for a CSV's all columns. Throws
// InputError naming the file.
void writeSweep(const Sweep& sweep, const std::string& path, bool allColumns = false);
// The same into a stream, the format by the ending of `name`.
void writeSweep(const Sweep& sweep, std::ostream& out, const std::string& name, bool allColumns = false);
// The instrument's own columns (MHz, R, X); allColumns adds SWR, return loss, |Z|, |Γ|, its
// phase and whether the reading was corrected.
void writeCsv(const Sweep& sweep, std::ostream& out, bool allColumns);
// Throws InputError "<file>, line <n>: <reason>" (or "<file>: <reason>").
Sweep readSweep(const std::string& path);
// A file's bytes from a stream, the format by the ending of `path`, which (made safe to
// show) labels errors.
Sweep readSweep(std::istream& in, const std::string& path);
}  // namespace qorax
