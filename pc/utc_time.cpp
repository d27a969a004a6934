/*
 * Formats the current UTC time as ISO 8601 text ending in Z, with milliseconds on request.
 */
#include "utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qorax
{
std::string utcNow(bool milliseconds)
{
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    // The length returned is where the fraction is appended, over the terminating null. Both parts
    // come from the same `now`, so they cannot disagree.
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    if (milliseconds)
        std::snprintf(text + length, sizeof text - length, ".%03d",
                      static_cast<int>(duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000));
    return std::string(text) + "Z";
}
}  // namespace qorax
