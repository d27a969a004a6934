#include <gtest/gtest.h>

#include "http/request_guard.h"

namespace qorax_http
{
namespace
{
TEST(RequestGuard, OnLoopbackTakesOnlyTheServersOwnAddressAndPage)
{
    using Values = std::vector<std::string>;
    const Values none;
    struct Case
    {
        // One entry for each header line of that name: an empty list is a request without the
        // header, while {""} is a header sent with no value.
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
        SCOPED_TRACE(trace);
        EXPECT_EQ(!requestRefusal("view", {"127.0.0.1", 8080}, c.hosts, c.origins), c.taken);
    }
}
// Listening on another address (a phone's browser on the network): its own address only,
// and on every address the Host the request came by, never a name DNS could point here.
TEST(RequestGuard, OnOtherAddressesTakesOnlyNumericHostsAndTheirOwnPage)
{
    using Values = std::vector<std::string>;
    const Values none;
    struct Case
    {
        std::string listening;
        Values hosts;
        Values origins;
        bool taken;
    } cases[] = {
        {"192.168.1.5", {"192.168.1.5:8090"}, {"http://192.168.1.5:8090"}, true},
        {"192.168.1.5", {"192.168.1.5:8090"}, none, true},
        {"192.168.1.5", {"127.0.0.1:8090"}, none, false},
        {"192.168.1.5", {"192.168.1.5:8090"}, {"http://192.168.1.6:8090"}, false},
        {"0.0.0.0", {"192.168.1.5:8090"}, {"http://192.168.1.5:8090"}, true},
        {"0.0.0.0", {"127.0.0.1:8090"}, none, true},
        {"0.0.0.0", {"localhost:8090"}, {"http://localhost:8090"}, true},
        {"0.0.0.0", {"192.168.1.5:8090"}, {"http://6.6.6.6:8090"}, false},
        {"0.0.0.0", {"rebound.example:8090"}, none, false},
        {"0.0.0.0", {"192.168.1.5:8091"}, none, false},
        {"0.0.0.0", {"192.168.1.5"}, none, false},
        {"0.0.0.0", {"192.168.1.5:8090"}, {"https://192.168.1.5:8090"}, false},
    };
    for (const Case& c : cases)
    {
        // Takes the first Host unchecked, so each row of this table must have one; Origin may be
        // empty.
        SCOPED_TRACE(c.listening + " Host: " + c.hosts[0] + (c.origins.empty() ? "" : " Origin: " + c.origins[0]));
        EXPECT_EQ(!requestRefusal("panel", {c.listening, 8090}, c.hosts, c.origins), c.taken);
    }
}
} // namespace
} // namespace qorax_http
