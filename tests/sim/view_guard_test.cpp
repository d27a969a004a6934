/*
 * Runs viewRefusal on a table of Host and Origin lists for port 8080, checking only whether it
 * refuses, not the reason it gives.
 */
#include <gtest/gtest.h>

#include "sim/view_guard.h"

namespace qorax_sim
{
namespace
{
TEST(ViewGuard, TakesOnlyTheViewsOwnAddressAndPage)
{
    using Values = std::vector<std::string>;
    // No header at all, unlike {""}, a header with an empty value, which is refused as an Origin.
    const Values none;
    struct Case
    {
        // One entry per header, so a repeated header is refused even when both values are equal.
        Values hosts;
        Values origins;
        bool taken;
    } cases[] = {
        {{"127.0.0.1:8080"}, none, true},
        {{"localhost:8080"}, none, true},
        {{"127.0.0.1:8080"}, {"http://127.0.0.1:8080"}, true},
        {{"localhost:8080"}, {"http://localhost:8080"}, true},
        {{"127.0.0.1:8080"}, {"http://localhost:8080"}, true},
        {none, none, false},
        {{"127.0.0.1"}, none, false},
        {{"127.0.0.1:8081"}, none, false},
        {{"attacker.example:8080"}, none, false},
        {{"127.0.0.1:8080"}, {"http://attacker.example"}, false},
        {{"127.0.0.1:8080"}, {"http://127.0.0.1:8081"}, false},
        {{"127.0.0.1:8080"}, {"https://127.0.0.1:8080"}, false},
        {{"127.0.0.1:8080"}, {"null"}, false},
        {{"127.0.0.1:8080"}, {""}, false},
        {Values{"127.0.0.1:8080", "127.0.0.1:8080"}, none, false},
        {Values{"127.0.0.1:8080", "attacker.example:8080"}, none, false},
        {{"127.0.0.1:8080"}, Values{"http://127.0.0.1:8080", "http://127.0.0.1:8080"}, false},
        {{"127.0.0.1:8080"}, Values{"http://127.0.0.1:8080", "http://attacker.example"}, false},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const std::string& host : c.hosts)
            trace += "Host: " + host + "; ";
        for (const std::string& origin : c.origins)
            trace += "Origin: " + origin + "; ";
        // Names the failing row, since the check below prints just two booleans.
        SCOPED_TRACE(trace);
        EXPECT_EQ(!viewRefusal(8080, c.hosts, c.origins), c.taken);
    }
}
} // namespace
} // namespace qorax_sim
