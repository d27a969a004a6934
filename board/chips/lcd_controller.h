// The display: a 240 x 320 TFT controller (ILI9320, ILI9325 or SSD1289) on the memory
// bus, its glass mounted in landscape, its reset line on PE1 and a backlight switched by
// PB5 with the polarity strap on PE6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mcu/board.h"
#include "core/registers.h"
#include "core/rgb_image.h"

namespace vboard
{
// The controllers' registers, by index; GRAM data is R22 in both.
namespace ili932x
{
struct StartOscillation
{
    static constexpr Field OSC{"OSC", 0};
    static constexpr Register reg{0x00, "R00 start oscillation"}; // reads the device code
};
struct DriverOutput
{
    static constexpr Field SS{"SS", 8};
    static constexpr Register reg{0x01, "R01 driver output control"};
};
struct EntryMode
{
    static constexpr Field AM{"AM", 3}, ID0{"I/D0", 4}, ID1{"I/D1", 5};
    static constexpr Register reg{0x03, "R03 entry mode", ~0u, bitsOf({ID0, ID1})};
};
struct DisplayControl1
{
    static constexpr Field D{"D", 0, 2};
    static constexpr Register reg{0x07, "R07 display control 1"};
};
struct PowerControl1
{
    static constexpr Field STB{"STB", 0}, SLP{"SLP", 1};
    static constexpr Register reg{0x10, "R10 power control 1"};
};
constexpr Field kHorizontal{"AD7-0", 0, 8};
constexpr Field kVertical{"AD16-8", 0, 9};
constexpr Register kGramHorizontal{0x20, "R20 GRAM horizontal address"};
constexpr Register kGramVertical{0x21, "R21 GRAM vertical address"};
constexpr Register kWindowHStart{0x50, "R50 horizontal start"};
constexpr Register kWindowHEnd{0x51, "R51 horizontal end", ~0u, 239};
constexpr Register kWindowVStart{0x52, "R52 vertical start"};
constexpr Register kWindowVEnd{0x53, "R53 vertical end", ~0u, 319};
struct GateScan
{
    static constexpr Field GS{"GS", 15};
    static constexpr Register reg{0x60, "R60 gate scan control"};
};
}  // namespace ili932x

namespace ssd1289
{
struct Oscillation
{
    static constexpr Field OSCEN{"OSCEN", 0};
    static constexpr Register reg{0x00, "R00 oscillation start"}; // reads the device code
};
struct DriverOutput
{
    static constexpr Field TB{"TB", 9}, RL{"RL", 14};
    static constexpr Register reg{0x01, "R01 driver output control"};
};
struct DisplayControl
{
    static constexpr Field D{"D", 0, 2};
    static constexpr Register reg{0x07, "R07 display control"};
};
struct SleepMode
{
    static constexpr Field SM{"SM", 0};
    static constexpr Register reg{0x10, "R10 sleep mode", ~0u, SM.mask()};
};
struct EntryMode
{
    static constexpr Field AM{"AM", 3}, ID0{"I/D0", 4}, ID1{"I/D1", 5};
    static constexpr Register reg{0x11, "R11 entry mode", ~0u, 0x6830};
};
struct HorizontalRam
{
    static constexpr Field HSA{"HSA", 0, 8}, HEA{"HEA", 8, 8};
    static constexpr Register reg{0x44, "R44 horizontal RAM address", ~0u, HEA.of(239)};
};
constexpr Field kVerticalAddress{"VSA/VEA", 0, 9};
constexpr Register kVerticalRamStart{0x45, "R45 vertical RAM start"};
constexpr Register kVerticalRamEnd{0x46, "R46 vertical RAM end", ~0u, 319};
constexpr Field kX{"XAD", 0, 8};
constexpr Field kY{"YAD", 0, 9};
constexpr Register kGramX{0x4E, "R4E GDDRAM X address"};
constexpr Register kGramY{0x4F, "R4F GDDRAM Y address"};
}  // namespace ssd1289

enum class LcdControllerType
{
    Ili9320,
    Ili9325,
    Ssd1289
};

struct LcdControllerOptions
{
    LcdControllerType type = LcdControllerType::Ili9325;
    // What register 0 reads, when not the type's own code: a compatible controller of
    // another name, or a bus that reads nothing.
    std::optional<uint16_t> deviceCode;
    // The strap on PE6 fitted (tied low): the backlight switch is active high. Open, the
    // input's pull-up reads high and the switch is active low.
    bool backlightActiveHigh = false;
    // Keep every register write for tests; a long simulation may turn it off.
    bool recordRegisterWrites = true;
};

class LcdController : public Device, public ParallelBusDevice
{
public:
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 240;
    static constexpr int kGramColumns = 240; // horizontal address, the glass's short side
    static constexpr int kGramLines = 320;   // vertical address
    static constexpr uint16_t kGramRegister = 0x22;

    struct RegisterWrite
    {
        uint16_t index;
        uint16_t value;
        Picos at;
    };

    explicit LcdController(Board& board, LcdControllerOptions options = {});
    LcdController(Board& board, LcdControllerType type);
    ~LcdController() override;

    LcdControllerType type() const { return options_.type; }
    uint16_t deviceCode() const;
    uint16_t reg(uint16_t index) const { return index < regs_.size() ? regs_[index] : 0; }
    uint16_t gram(int h, int v) const { return gram_[static_cast<size_t>(v) * kGramColumns + h]; }
    bool inReset() const { return inReset_; }

    // Every data write to a register other than GRAM, in order, since power-on or the
    // last clear.
    const std::vector<RegisterWrite>& registerWrites() const { return writes_; }
    void clearRegisterWrites() { writes_.clear(); }

    // Oscillator running, out of sleep and standby, display control on.
    bool displayOn() const;
    bool backlightOn() const;
    // What the glass shows at screen (x, y) when lit: GRAM seen through the panel's
    // mounting and the scan directions the controller was set to.
    uint16_t content(int x, int y) const;
    // The screen as seen: black unless both the display and the backlight are on.
    RgbImage image() const;

    void busWrite(bool rs, uint16_t value) override;
    uint16_t busRead(bool rs) override;

private:
    struct Window
    {
        int hStart, hEnd, vStart, vEnd;
    };

    bool ssd() const { return options_.type == LcdControllerType::Ssd1289; }
    void resetRegisters();
    void writeRegister(uint16_t index, uint16_t value);
    uint16_t entryMode() const { return regs_[ssd() ? ssd1289::EntryMode::reg.offset : ili932x::EntryMode::reg.offset]; }
    Window window() const;
    void advance();
    bool sourceMirrored() const;
    bool gateMirrored() const;

    Board& board_;
    LcdControllerOptions options_;
    std::array<uint16_t, 256> regs_{};
    std::vector<uint16_t> gram_;
    std::vector<RegisterWrite> writes_;
    bool inReset_ = true;
    bool oscillator_ = false;
    uint16_t index_ = 0;
    int h_ = 0;
    int v_ = 0;
    uint16_t readLatch_ = 0;
    bool readPrimed_ = false;
};
} // namespace vboard
