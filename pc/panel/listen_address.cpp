/*
 * Splits the text at its last colon and tests both halves before any conversion, giving a numeric
 * IPv4 host with a port or an InputError.
 */
#include "listen_address.h"

#include <arpa/inet.h>

#include "pc/errors.h"

namespace qorax::panel
{
ListenAddress parseListenAddress(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    in_addr address{};
    const bool numeric = inet_pton(AF_INET, host.c_str(), &address) == 1;
    // The length test comes before std::stoul so that no digits overflow it: 99999 is converted
    // and refused, 123456 is refused unread.
    if ((!numeric && host != "localhost") || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535)
        throw InputError("--listen '" + text + "': HOST:PORT, HOST an IPv4 address (0.0.0.0 for all) or localhost");
    return {numeric ? host : "127.0.0.1", static_cast<uint16_t>(std::stoul(port))};
}
} // namespace qorax::panel
