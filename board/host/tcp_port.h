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

    // Also takes a waiting connection: at once when there is no client, or when the
    // client has finished sending (it may still read its replies until then). A
    // connection that comes while a client is still sending waits for its turn.
    std::string readSome(std::size_t max) override;
    bool takeLeft() override;
    // Dropped while no client is connected. A new client hears only what the instrument
    // sends after the client's own first bytes, from the start of a line on, so not the
    // rest of what it was telling the one before.
    void write(const std::string& bytes) override;
    std::string address() const override;

private:
    bool connectionWaiting() const;
    void acceptWaiting();
    void disconnect();

    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    bool clientFinishedSending_ = false;
    bool clientHasSpoken_ = false;
    bool clientLeft_ = false;
    // The peer is polled about once a byte time; a line is still on its way while its
    // bytes keep coming.
    static constexpr int kPollsOfALineInProgress = 3;
    bool midLine_ = false;        // the instrument's last byte did not end a line
    int pollsSinceOutput_ = 0;
    bool skipToLineEnd_ = false;  // the rest of a line begun before the client spoke
};
} // namespace vboard
