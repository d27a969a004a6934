/*
 * Opens a serial device or a TCP connection and carries CR-ended lines over it. Link::open picks
 * openTcp or openSerial by the "tcp:" prefix; both return a non-blocking descriptor, which the
 * Link then owns and closes. Since no read or write blocks, send and readLine wait in poll with a
 * time limit. Bytes that arrive after a line's CR stay in pending_ for the next readLine, until
 * discardPending drops them.
 */
#include "link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "errors.h"

namespace qorax
{
namespace
{
// termios takes its own constants, not plain numbers, so a rate outside this table, such as 9601,
// is refused. TCP ports do not come through here.
speed_t speedOf(unsigned baud)
{
    static const std::pair<unsigned, speed_t> kSpeeds[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& [rate, speed] : kSpeeds)
        if (rate == baud)
            return speed;
    throw InputError("--baud " + std::to_string(baud) + ": not a serial rate (1200 to 921600)");
}

// Only a leading "~/" is replaced, and the slash is kept: with HOME=/home/u, "~/x" becomes
// "/home/u/x". Without HOME the path stays as it is.
std::string expandHome(const std::string& path)
{
    const char* home = std::getenv("HOME");
    if (path.rfind("~/", 0) == 0 && home)
        return home + path.substr(1);
    return path;
}

int openSerial(const std::string& port, unsigned baud)
{
    // Checked before the device is touched, so a wrong rate leaves no open descriptor behind.
    const speed_t speed = speedOf(baud);
    const std::string path = expandHome(port);
    struct stat status{};
    // stat follows links, so a link to a device passes. A path that does not exist goes on to
    // open, whose errno then gives the reason.
    if (::stat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
        throw InputError(port + ": " + (S_ISDIR(status.st_mode) ? "a folder" : "a regular file") +
                         ", not a serial device (a device such as /dev/rfcomm0, a link to one, or tcp:HOST:PORT)");
    // O_NOCTTY keeps the device from becoming the program's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw LinkError(port + ": cannot be opened (" + std::strerror(errno) + ")");
    termios attributes{};
    // A device that is no terminal fails here and is used without line settings.
    if (tcgetattr(fd, &attributes) == 0)
    {
        cfmakeraw(&attributes);
        // CSIZE is a mask over the size bits and must be cleared before CS8 is set. CLOCAL ignores
        // the modem control lines; CREAD turns the receiver on.
        attributes.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
        attributes.c_cflag |= CS8 | CLOCAL | CREAD;
        cfsetispeed(&attributes, speed);
        cfsetospeed(&attributes, speed);
        tcsetattr(fd, TCSANOW, &attributes);
    }
    return fd;
}

// A host that drops the connection's packets would hold a blocking connect for minutes.
bool connected(int fd, const addrinfo* address, int& error)
{
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0)
        return true;
    error = errno;
    if (error != EINPROGRESS)
        return false;
    pollfd writable{fd, POLLOUT, 0};
    if (poll(&writable, 1, 10000) != 1)
    {
        error = ETIMEDOUT;
        return false;
    }
    socklen_t length = sizeof error;
    // A writable socket only means that the attempt has ended. SO_ERROR tells how: 0 when
    // connected, else an error such as ECONNREFUSED.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0;
}

int openTcp(const std::string& port)
{
    const std::string address = port.substr(4);
    // The last colon splits host from port, so an IPv6 address keeps its own: "::1:5000" gives
    // host "::1" and port "5000".
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw InputError("--port " + port + ": expected tcp:HOST:PORT");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0)
        throw LinkError(port + ": no such host or port");
    int fd = -1;
    int error = 0;
    // Tries the host's addresses in turn until one connects. A failed socket is closed and fd set
    // back to -1, which keeps the loop going.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next)
    {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd >= 0 && !connected(fd, a, error))
        {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        throw LinkError(port + ": cannot connect (" + std::strerror(error) + ")");
    return fd;
}
}  // namespace

std::string defaultPort(const std::string& option)
{
    if (!option.empty())
        return option;
    // A variable that is set but empty counts as unset.
    const char* fromEnvironment = std::getenv("QORAX_PORT");
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return "~/.qorax/ttyQORAX";
}

std::unique_ptr<Link> Link::open(const std::string& port, unsigned baud, double replySeconds)
{
    const bool tcp = port.rfind("tcp:", 0) == 0;
    int fd = tcp ? openTcp(port) : openSerial(port, baud);
    return std::unique_ptr<Link>(new Link(fd, port, baud, tcp, replySeconds));
}

Link::Link(int fd, std::string port, unsigned baud, bool tcp, double replySeconds)
    : fd_(fd), port_(std::move(port)), baud_(baud), tcp_(tcp), replySeconds_(replySeconds)
{
}

Link::~Link() { close(fd_); }

void Link::lost(const std::string& what) const { throw LinkError(port_ + ": " + what); }

void Link::send(const std::string& line)
{
    const std::string bytes = line + "\r";
    size_t done = 0;
    while (done < bytes.size())
    {
        // A TCP peer that has gone gives EPIPE here, not a SIGPIPE. Either call may take only part
        // of the bytes, so `done` marks where the next one starts.
        ssize_t n = tcp_ ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                         : ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN means a full buffer: poll then waits up to ten seconds for room. A signal that
        // breaks the wait just leads to another try.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            lost(std::string("the link was lost (") + std::strerror(errno) + ")");
        pollfd writable{fd_, POLLOUT, 0};
        if (poll(&writable, 1, 10000) == 0)
            lost("the link takes no more bytes");
    }
}

std::optional<std::string> Link::readLine(double seconds, const std::atomic<bool>* stop)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (;;)
    {
        // Looked at before the stop flag and the clock, so a line already received is returned
        // even when the time is up.
        const size_t cr = pending_.find('\r');
        if (cr != std::string::npos)
        {
            std::string line = pending_.substr(0, cr);
            // After a CR LF the LF stays behind and leads the next line, where it is removed.
            pending_.erase(0, cr + 1);
            // A line feed is no part of the protocol's lines; some links add one.
            line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
            return line;
        }
        if (stop && stop->load())
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd readable{fd_, POLLIN, 0};
        // Short slices, so that a stop request is seen soon.
        int ready = poll(&readable, 1, static_cast<int>(std::min<long long>(left, 100)));
        // A signal ends poll with EINTR. That is no lost link: the loop goes round and sees the
        // stop flag.
        if (ready < 0 && errno != EINTR)
            lost(std::string("the link was lost (") + std::strerror(errno) + ")");
        if (ready <= 0)
            continue;
        // The protocol's lines are a few dozen bytes: a far end that sends no line end is
        // no instrument, and its bytes must not fill the memory.
        constexpr size_t kLongestLine = 65536;
        if (pending_.size() > kLongestLine)
            lost("the far end sent more than " + std::to_string(kLongestLine) + " bytes without a line end");
        char buffer[512];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0)
            pending_.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            lost("the link was lost (the far end closed it)");
    }
}

// At 9600 baud and a base of 3 s, 48 bytes give 3 + 2 * 48 * 10 / 9600 = 3.1 s.
double Link::lineTimeout(size_t bytes) const
{
    // Ten bits a byte (8N1), twice over for a slow far end.
    return replySeconds_ + 2.0 * static_cast<double>(bytes) * 10.0 / baud_;
}
}  // namespace qorax
