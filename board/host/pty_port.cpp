#include "pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vboard
{
namespace
{
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("pseudo-terminal: " + what + ": " + std::strerror(errno));
}

// Where the symbolic link at `path` points, empty when there is none.
std::string linkTarget(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Refuses a name that is not ours to take. Asked before a terminal is opened: a killed
// run's terminal is gone by then, even when the new one is to get its number.
void checkLinkFree(const std::string& link)
{
    struct stat there{};
    if (::lstat(link.c_str(), &there) != 0)
        return;
    if (!S_ISLNK(there.st_mode))
        throw std::runtime_error("pseudo-terminal: " + link + " is there and is not a symbolic link");
    if (::stat(link.c_str(), &there) == 0)
        throw std::runtime_error("pseudo-terminal: " + link + " links to " + linkTarget(link) +
                                 ", which is still there: another run is using it");
}

void makeLink(const std::string& link, const std::string& target)
{
    ::unlink(link.c_str()); // a killed run's, if any
    if (::symlink(target.c_str(), link.c_str()) != 0)
        fail("symbolic link " + link);
}
} // namespace

PtyPort::PtyPort(const std::string& link)
{
    if (!link.empty())
        checkLinkFree(link);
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
    closes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closes_ < 0 || ::inotify_add_watch(closes_, path_.c_str(), IN_CLOSE_WRITE) < 0)
    {
        const int why = errno;
        if (closes_ >= 0)
            ::close(closes_);
        ::close(slave_);
        ::close(master_);
        errno = why;
        fail("watch " + path_);
    }
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
    if (!link.empty())
    {
        try
        {
            makeLink(link, path_);
        }
        catch (...)
        {
            ::close(closes_);
            ::close(slave_);
            ::close(master_);
            throw;
        }
        link_ = link;
    }
}

PtyPort::~PtyPort()
{
    // Another run may have taken the name over since.
    if (!link_.empty() && linkTarget(link_) == path_)
        ::unlink(link_.c_str());
    ::close(closes_);
    ::close(slave_);
    ::close(master_);
}

std::string PtyPort::readSome(std::size_t max)
{
    // Events first: what a program wrote before it closed is waiting by then.
    alignas(inotify_event) char events[4096];
    while (::read(closes_, events, sizeof events) > 0)
        closedUnread_ = true;
    std::string bytes(max, '\0');
    const ssize_t n = ::read(master_, bytes.data(), max);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (closedUnread_ && bytes.size() < max)
    {
        closedUnread_ = false;
        left_ = true;
    }
    return bytes;
}

bool PtyPort::takeLeft()
{
    const bool left = left_;
    left_ = false;
    return left;
}

void PtyPort::write(const std::string& bytes)
{
    // A full buffer means nobody reads the port: the bytes are lost.
    if (!bytes.empty())
        (void)!::write(master_, bytes.data(), bytes.size());
}
} // namespace vboard
