// The far end of the simulated Bluetooth serial link: a program on the host.
#pragma once

#include <cstddef>
#include <string>

namespace vboard
{
class SerialPeer
{
public:
    virtual ~SerialPeer() = default;

    // Up to `max` bytes the peer has sent; empty when none are waiting. Never blocks.
    virtual std::string readSome(std::size_t max) = 0;
    // True once after the program that sent the bytes read so far has gone (closed the
    // port or the connection): a line it left unfinished will not be finished. Asked
    // after readSome, whose bytes all came before the leave.
    virtual bool takeLeft() = 0;
    // Bytes for the peer. What it cannot take now is dropped, as on a radio link
    // nobody listens to. Never blocks.
    virtual void write(const std::string& bytes) = 0;
    // Where the peer connects, for people: "/dev/pts/3", "tcp 127.0.0.1:5000".
    virtual std::string address() const = 0;
};
} // namespace vboard
