// Which requests a server on this machine takes. Any web page the user has open can send
// requests to its address, and a name that an attacker's DNS points here can carry them
// too, so only the server's own page and programs that name its own address are served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorax_http
{
// Where a server listens: 127.0.0.1, another IPv4 address of this machine, or 0.0.0.0
// (every address, the one a phone reaches it by named in each request's Host).
struct Listening
{
    std::string address;
    uint16_t port;
};

// Why a request with these Host and Origin headers is refused, or nothing when it is
// taken; `server` names the server in the reason. No Origin is a program's or the page's
// own plain request; a header twice is refused, since a proxy and the server might each
// read another one of them. Only numeric hosts (and localhost on loopback) are taken, so
// that no DNS name can be pointed here.
std::optional<std::string> requestRefusal(const std::string& server, const Listening& at,
                                          const std::vector<std::string>& hosts,
                                          const std::vector<std::string>& origins);
} // namespace qorax_http
