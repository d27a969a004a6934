// The notes a sweep file carries in its header, in the order files write them.
#pragma once

#include <string>
#include <vector>

#include "sweep.h"

namespace qorax
{
// ver, time, start_hz, stop_hz, points, repeat, standards_ohms, standards_tolerance_pct,
// program, stopped: the keys files keep.
const std::vector<std::string>& noteKeys();
// start_hz, stop_hz, points, repeat, standards_tolerance_pct: the notes whose values are numbers.
bool isNumberNote(const std::string& key);
// The header's comment lines' text ("key: value"), the partial mark and the uncorrected
// explanation included.
std::vector<std::string> headerComments(const Sweep& sweep);
// Takes one such comment back into the sweep; false when it is none of them.
bool takeHeaderComment(Sweep& sweep, const std::string& comment);
}  // namespace qorax
