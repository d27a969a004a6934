#include "pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vboard
{
namespace
{
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}
} // namespace

PtyPort::PtyPort()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0)
        fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
    {
        ::close(master_);
        fail("grantpt/unlockpt");
    }
    const char* name = ptsname(master_);
    slave_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
    if (slave_ < 0)
    {
        ::close(master_);
        fail("open slave");
    }
    path_ = name;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
}

PtyPort::~PtyPort()
{
    ::close(slave_);
    ::close(master_);
}

std::string PtyPort::readSome(std::size_t max)
{
    std::string bytes(max, '\0');
    const ssize_t n = ::read(master_, bytes.data(), max);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

void PtyPort::write(const std::string& bytes)
{
    // A full buffer means nobody reads the port: the bytes are lost.
    if (!bytes.empty())
        (void)!::write(master_, bytes.data(), bytes.size());
}
} // namespace vboard
