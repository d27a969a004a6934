#pragma once

#include <cstdint>
#include <optional>

#include "core/bus.h"
#include "core/registers.h"
#include "core/scheduler.h"

namespace vboard
{
// The flash interface's registers.
namespace flash
{
struct Acr
{
    static constexpr Field LATENCY{"LATENCY", 0, 3}, HLFCYA{"HLFCYA", 3}, PRFTBE{"PRFTBE", 4}, PRFTBS{"PRFTBS", 5};
    static constexpr Register reg{0x00, "ACR"};
};
struct Keyr
{
    static constexpr uint32_t kKey1 = 0x45670123, kKey2 = 0xCDEF89AB; // the unlocking sequence
    static constexpr Register reg{0x04, "KEYR"};
};
struct Sr
{
    static constexpr Field BSY{"BSY", 0}, PGERR{"PGERR", 2}, WRPRTERR{"WRPRTERR", 4}, EOP{"EOP", 5};
    static constexpr Register reg{0x0C, "SR"};
};
struct Cr
{
    static constexpr Field PG{"PG", 0}, PER{"PER", 1}, MER{"MER", 2}, STRT{"STRT", 6}, LOCK{"LOCK", 7};
    static constexpr Register reg{0x10, "CR"};
};
constexpr Register kAr{0x14, "AR"};
}  // namespace flash

class Board;

enum class FlashOp
{
    Erase,
    Program
};

// What an injected fault does to the N-th erase or program.
enum class FlashFault
{
    Error,   // the operation ends with a programming error and changes nothing
    PowerCut // power fails half-way: the cells are left part-done and the board stops
};

// The STM32F1 flash: 256 KB in 2 KB pages behind its programming interface. Erasing
// sets a page to 0xFF; a half-word can be programmed only where it reads 0xFFFF, or with
// 0x0000; anything else fails with PGERR and leaves the cell as it was. A locked bank
// refuses to start an operation and flags a write-protection error.
class Flash
{
public:
    static constexpr uint32_t kBase = 0x08000000;
    static constexpr uint32_t kSize = 256 * 1024;
    static constexpr uint32_t kPageSize = 2048;
    static constexpr uint32_t kInterfaceBase = 0x40022000;
    static constexpr Picos kEraseTime = 20 * kPicosPerMilli;
    static constexpr Picos kProgramTime = 52500 * kPicosPerNano;

    // `cells` is the board's view of the whole array, kSize bytes, erased by the caller.
    Flash(Board& board, uint8_t* cells);

    uint8_t* cells() { return cells_; }
    const uint8_t* cells() const { return cells_; }
    bool locked() const { return locked_; }
    unsigned erases() const { return erases_; }
    unsigned programs() const { return programs_; }

    // Fails the `nth` (1-based, counted from now) operation of that kind.
    void injectFault(FlashOp op, unsigned nth, FlashFault fault);

    BusDevice& interfaceRegisters() { return interface_; }
    BusDevice& array() { return array_; }

private:
    uint32_t readInterface(uint32_t offset, unsigned bytes);
    void writeInterface(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readArray(uint32_t offset, unsigned bytes);
    void writeArray(uint32_t offset, uint32_t value, unsigned bytes);
    struct Injection
    {
        FlashOp op;
        unsigned remaining;
        FlashFault fault;
    };

    void writeControl(uint32_t value);
    void startErase();
    void program(uint32_t offset, uint16_t value);
    bool injected(FlashOp op, FlashFault& fault);
    void finishLater(Picos duration);
    void cutPower(const char* during);

    Board& board_;
    uint8_t* cells_;
    BusWindow<Flash, &Flash::readInterface, &Flash::writeInterface> interface_{*this};
    BusWindow<Flash, &Flash::readArray, &Flash::writeArray> array_{*this};
    bool locked_ = true;
    bool keyArmed_ = false;
    bool keyFailed_ = false; // a wrong key keeps the bank locked until reset
    uint32_t cr_ = 0;
    uint32_t sr_ = 0;
    uint32_t ar_ = 0;
    bool busy_ = false;
    Picos busyUntil_ = 0;
    unsigned erases_ = 0;
    unsigned programs_ = 0;
    std::optional<Injection> injection_;
};
} // namespace vboard
