// Which requests the view takes. Any web page the user has open can send requests to
// 127.0.0.1, and a name that an attacker's DNS points here can carry them too, so only
// the view's own page and programs that name the view's own address are served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorax_sim
{
// Why a request with these Host and Origin headers is refused, or nothing when it is
// taken. No Origin is a program's or the page's own plain request; a header twice is
// refused, since a proxy and the view might each read another one of them.
std::optional<std::string> viewRefusal(uint16_t port, const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& origins);
} // namespace qorax_sim
