#include "view_guard.h"

namespace qorax_sim
{
std::optional<std::string> viewRefusal(uint16_t port, const std::optional<std::string>& host,
                                       const std::optional<std::string>& origin)
{
    const std::string numeric = "127.0.0.1:" + std::to_string(port);
    const std::string named = "localhost:" + std::to_string(port);
    if (!host || (*host != numeric && *host != named))
        return "the view answers only requests for " + numeric + " or " + named;
    if (origin && *origin != "http://" + numeric && *origin != "http://" + named)
        return "the view answers only its own page, not one from " + *origin;
    return std::nullopt;
}
} // namespace qorax_sim
