// The program's name and version, as files and `info` state them.
#pragma once

namespace qorax
{
constexpr const char* kProgramVersion = "qorax 1.0";
}  // namespace qorax
