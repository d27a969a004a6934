// The serial link as a TCP listener on the loopback interface, one client at a time.
#pragma once

#include <cstdint>

#include "serial_peer.h"

namespace vboard
{
class TcpPort : public SerialPeer
{
public:
    // Listens on 127.0.0.1:`port`; port 0 picks a free one. Throws std::runtime_error.
    explicit TcpPort(uint16_t port);
    ~TcpPort() override;
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    uint16_t port() const { return port_; }
    bool connected() const { return client_ >= 0; }

    // Also takes a waiting connection; a second one while a client is connected is
    // closed at once.
    std::string readSome(std::size_t max) override;
    // Dropped while no client is connected.
    void write(const std::string& bytes) override;
    std::string address() const override;

private:
    void acceptWaiting();
    void disconnect();

    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};
} // namespace vboard
