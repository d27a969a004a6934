#include "request_guard.h"

#include <arpa/inet.h>


namespace qorax_http
{
namespace
{
bool isIpv4(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// HOST:PORT as the request names it, when it names this server.
bool namesServer(const Listening& at, const std::string& host)
{
    const std::string suffix = ":" + std::to_string(at.port);
    // The port must be spelled out: for port 8080, "localhost:8080" leaves "localhost", while
    // "localhost" or a bare ":8080" fails.
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string name = host.substr(0, host.size() - suffix.size());
    if (at.address == "127.0.0.1")
        return name == "127.0.0.1" || name == "localhost";
    if (at.address == "0.0.0.0")
        return name == "localhost" || isIpv4(name);
    // An exact text match, so localhost is not taken here.
    return name == at.address;
}
} // namespace

std::optional<std::string> requestRefusal(const std::string& server, const Listening& at,
                                          const std::vector<std::string>& hosts,
                                          const std::vector<std::string>& origins)
{
    const std::string port = std::to_string(at.port);
    if (hosts.size() > 1 || origins.size() > 1)
        return "the " + server + " answers only requests with one Host and at most one Origin header";
    if (hosts.empty() || !namesServer(at, hosts[0]))
    {
        if (at.address == "127.0.0.1")
            return "the " + server + " answers only requests for 127.0.0.1:" + port + " or localhost:" + port;
        if (at.address == "0.0.0.0")
            return "the " + server + " answers only requests for one of this machine's addresses, port " + port;
        return "the " + server + " answers only requests for " + at.address + ":" + port;
    }
    // On every address a page of another address of the machine is not the server's own.
    const bool own = !origins.empty() && origins[0].rfind("http://", 0) == 0 &&
                     namesServer(at, origins[0].substr(7)) &&
                     (at.address != "0.0.0.0" || origins[0].substr(7) == hosts[0]);
    if (!origins.empty() && !own)
        return "the " + server + " answers only its own page, not one from " + origins[0];
    return std::nullopt;
}
} // namespace qorax_http
