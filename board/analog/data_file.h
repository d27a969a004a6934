// Files of data the simulator reads whole (Touchstone files, scripts).
#pragma once

#include <cstdint>
#include <string>

namespace vboard
{
// Throws std::runtime_error naming `path` unless it is missing (left to the reader to
// say) or a regular file of at most `largestMiB`: a device or a pipe could be read for ever.
void checkDataFile(const std::string& path, std::uintmax_t largestMiB);
}  // namespace vboard
