#pragma once

#include <cstdint>

namespace vboard
{
// The flash array in host memory. The firmware reads its storage section straight from
// memory at the chip's own addresses, so the section's window is mapped there, read-only
// as flash is to plain stores; the board's flash model writes through a second view.
class MappedFlash
{
public:
    static constexpr uint32_t kArrayBase = 0x08000000;
    static constexpr uint32_t kArraySize = 256 * 1024;
    static constexpr uint32_t kWindowBase = 0x08020000; // the firmware's storage section
    static constexpr uint32_t kWindowSize = 0x1C000;

    MappedFlash();
    ~MappedFlash();
    MappedFlash(const MappedFlash&) = delete;
    MappedFlash& operator=(const MappedFlash&) = delete;

    uint8_t* cells() { return cells_; }

private:
    void releaseWindow();

    int fd_ = -1;
    uint8_t* cells_ = nullptr;
    void* window_ = nullptr;
};
} // namespace vboard
