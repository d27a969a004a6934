/*
 * Carries the serial link over one TCP connection on the loopback address, with sockets that do
 * not block. The link lives by polling: readSome() accepts a client, replaces one that has
 * finished sending, and counts the polls since the last output. write() resets that count and
 * filters out what the client should not hear, and takeLeft() hands on the leave that readSome()
 * or a failed send noted.
 */
#include "tcp_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0 ||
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

bool TcpPort::connectionWaiting() const
{
    pollfd waiting{listener_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

void TcpPort::acceptWaiting()
{
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Replies are short lines; send each byte as it leaves the instrument.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    // clientLeft_ is not reset here: the leave of the client before may still wait for takeLeft().
    clientFinishedSending_ = false;
    clientHasSpoken_ = false;
    skipToLineEnd_ = false;
}

void TcpPort::disconnect()
{
    if (client_ >= 0)
    {
        ::close(client_);
        // A client that had finished sending was noted as left at that moment; closing it must not
        // count a second time.
        clientLeft_ = clientLeft_ || !clientFinishedSending_;
    }
    client_ = -1;
}

bool TcpPort::takeLeft()
{
    const bool left = clientLeft_;
    clientLeft_ = false;
    return left;
}

std::string TcpPort::readSome(std::size_t max)
{
    if (pollsSinceOutput_ < kPollsOfALineInProgress)
        pollsSinceOutput_++;
    // A client that has closed and one that only shut its sending side look alike until
    // a reply bounces; the next client must not wait for that.
    if (client_ >= 0 && clientFinishedSending_ && connectionWaiting())
        disconnect();
    if (client_ < 0)
        acceptWaiting();
    if (client_ < 0 || clientFinishedSending_)
        return {};
    std::string bytes(max, '\0');
    const ssize_t n = ::recv(client_, bytes.data(), max, MSG_DONTWAIT);
    if (n == 0)
    {
        // It sends nothing more: what it began is over, though it may still read.
        clientFinishedSending_ = true;
        clientLeft_ = true;
    }
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        disconnect();
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!bytes.empty() && !clientHasSpoken_)
    {
        clientHasSpoken_ = true;
        // If the instrument is in the middle of a line, say one poll after sending "12.", the rest
        // of it is not for this client. After 3 polls without output the line counts as over, and
        // the next bytes are heard at once.
        skipToLineEnd_ = midLine_ && pollsSinceOutput_ < kPollsOfALineInProgress;
    }
    return bytes;
}

void TcpPort::write(const std::string& bytes)
{
    if (bytes.empty())
        return;
    pollsSinceOutput_ = 0;
    std::string heard;
    for (const char byte : bytes)
    {
        const bool endsLine = byte == '\r' || byte == '\n';
        // With a skip under way, "34", a newline and "OK" send just "OK": the newline ends the
        // skip and is itself dropped.
        if (clientHasSpoken_ && !skipToLineEnd_)
            heard += byte;
        else if (clientHasSpoken_ && endsLine)
            skipToLineEnd_ = false;
        // Tracked without a client too, since one may connect in the middle of a line.
        midLine_ = !endsLine;
    }
    if (client_ < 0 || heard.empty())
        return;
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which by default
    // ends the process.
    if (::send(client_, heard.data(), heard.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK && errno != EINTR)
        disconnect();
}
} // namespace vboard
