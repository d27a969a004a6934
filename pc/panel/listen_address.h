// --listen HOST:PORT: where the panel's server listens.
#pragma once

#include <cstdint>
#include <string>

namespace qorax::panel
{
struct ListenAddress
{
    std::string host; // an IPv4 address, 127.0.0.1 for localhost
    uint16_t port;    // 0: any free one
    bool loopback() const { return host.rfind("127.", 0) == 0; }
};

// Throws InputError for anything but IPv4:PORT or localhost:PORT.
ListenAddress parseListenAddress(const std::string& text);
} // namespace qorax::panel
