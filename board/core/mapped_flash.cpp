#include "mapped_flash.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// Set by the host link when the firmware's storage section is part of the program.
extern "C" char __start___flashstorage[] __attribute__((weak));

namespace vboard
{
namespace
{
[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }
} // namespace

MappedFlash::MappedFlash()
{
    fd_ = memfd_create("qorax-flash", MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, kArraySize) != 0)
        fail("flash array");
    void* cells = mmap(nullptr, kArraySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (cells == MAP_FAILED)
        fail("flash array view");
    cells_ = static_cast<uint8_t*>(cells);

    void* const at = reinterpret_cast<void*>(uintptr_t{kWindowBase});
    const off_t offset = kWindowBase - kArrayBase;
    void* window = mmap(at, kWindowSize, PROT_READ, MAP_SHARED | MAP_FIXED_NOREPLACE, fd_, offset);
    if (window == MAP_FAILED && errno == EEXIST)
    {
        // Only the linked storage section may sit there; anything else would be clobbered.
        if (reinterpret_cast<uintptr_t>(__start___flashstorage) != kWindowBase)
            fail("flash storage window is taken");
        window = mmap(at, kWindowSize, PROT_READ, MAP_SHARED | MAP_FIXED, fd_, offset);
    }
    if (window != at)
        fail("flash storage window");
    window_ = window;
}

void MappedFlash::releaseWindow()
{
    // The linked storage section is part of the program's image, which stays readable to
    // the end (a leak checker scans it at exit): it gets plain memory back, not a hole.
    if (reinterpret_cast<uintptr_t>(__start___flashstorage) == kWindowBase)
        mmap(window_, kWindowSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    else
        munmap(window_, kWindowSize);
}

MappedFlash::~MappedFlash()
{
    if (window_)
        releaseWindow();
    if (cells_)
        munmap(cells_, kArraySize);
    if (fd_ >= 0)
        close(fd_);
}
} // namespace vboard
