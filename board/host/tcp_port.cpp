#include "tcp_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vboard
{
TcpPort::TcpPort(uint16_t port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(std::string("tcp: socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    {
        const std::string why = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("tcp: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    port_ = ntohs(addr.sin_port);
}

TcpPort::~TcpPort()
{
    disconnect();
    ::close(listener_);
}

std::string TcpPort::address() const { return "tcp 127.0.0.1:" + std::to_string(port_); }

void TcpPort::acceptWaiting()
{
    for (;;)
    {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (client_ >= 0)
        {
            ::close(fd);
            continue;
        }
        // Replies are short lines; send each byte as it leaves the instrument.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_ = fd;
    }
}

void TcpPort::disconnect()
{
    if (client_ >= 0)
        ::close(client_);
    client_ = -1;
}

std::string TcpPort::readSome(std::size_t max)
{
    acceptWaiting();
    if (client_ < 0)
        return {};
    std::string bytes(max, '\0');
    const ssize_t n = ::recv(client_, bytes.data(), max, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        disconnect();
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

void TcpPort::write(const std::string& bytes)
{
    if (client_ < 0 || bytes.empty())
        return;
    if (::send(client_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK && errno != EINTR)
        disconnect();
}
} // namespace vboard
