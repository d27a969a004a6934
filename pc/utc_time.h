// The time now in UTC as ISO 8601 text: 2026-12-21T16:03:03Z (or .123Z with milliseconds).
#pragma once

#include <string>

namespace qorax
{
std::string utcNow(bool milliseconds = false);
}  // namespace qorax
