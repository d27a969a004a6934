/*
 * Compares a request's Host and Origin headers, character for character, with the two loopback
 * names at the view's port.
 */
#include "view_guard.h"

namespace qorax_sim
{
std::optional<std::string> viewRefusal(uint16_t port, const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& origins)
{
    const std::string numeric = "127.0.0.1:" + std::to_string(port);
    const std::string named = "localhost:" + std::to_string(port);
    if (hosts.size() > 1 || origins.size() > 1)
        return "the view answers only requests with one Host and at most one Origin header";
    if (hosts.empty() || (hosts[0] != numeric && hosts[0] != named))
        return "the view answers only requests for " + numeric + " or " + named;
    if (!origins.empty() && origins[0] != "http://" + numeric && origins[0] != "http://" + named)
        return "the view answers only its own page, not one from " + origins[0];
    return std::nullopt;
}
} // namespace qorax_sim
