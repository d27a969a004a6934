#include <gtest/gtest.h>

#include "view_guard.h"

namespace qorax_sim
{
namespace
{
TEST(ViewGuard, TakesOnlyTheViewsOwnAddressAndPage)
{
    const std::optional<std::string> none;
    struct Case
    {
        std::optional<std::string> host;
        std::optional<std::string> origin;
        bool taken;
    } cases[] = {
        {"127.0.0.1:8080", none, true},
        {"localhost:8080", none, true},
        {"127.0.0.1:8080", "http://127.0.0.1:8080", true},
        {"localhost:8080", "http://localhost:8080", true},
        {"127.0.0.1:8080", "http://localhost:8080", true},
        {none, none, false},
        {"127.0.0.1", none, false},
        {"127.0.0.1:8081", none, false},
        {"attacker.example:8080", none, false},
        {"127.0.0.1:8080", "http://attacker.example", false},
        {"127.0.0.1:8080", "http://127.0.0.1:8081", false},
        {"127.0.0.1:8080", "https://127.0.0.1:8080", false},
        {"127.0.0.1:8080", "null", false},
        {"127.0.0.1:8080", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host.value_or("(no Host)") + " " + c.origin.value_or("(no Origin)"));
        EXPECT_EQ(!viewRefusal(8080, c.host, c.origin), c.taken);
    }
}
} // namespace
} // namespace qorax_sim
