/*
 * Simulates the display controller as the firmware meets it on the bus: an index register, a
 * register file, and graphics memory reached through an address counter that moves by itself.
 * busWrite() and busRead() drive that state, and writeRegister() picks out the registers with side
 * effects. The picture is not kept but derived on request: image() checks power and backlight,
 * then reads each pixel through content(), which applies the scan directions. A low level on the
 * reset pin restores the register defaults and makes the bus interface inert until the pin rises.
 */
#include "lcd_controller.h"

namespace vboard
{
namespace
{
constexpr int kResetPin = 1;     // PE1, active low
constexpr int kBacklightPin = 5; // PB5
constexpr int kStrapPin = 6;     // PE6

// The entry-mode bits sit alike in ILI932x R03 and SSD1289 R11.
static_assert(ili932x::EntryMode::AM.mask() == ssd1289::EntryMode::AM.mask() &&
              ili932x::EntryMode::ID0.mask() == ssd1289::EntryMode::ID0.mask() &&
              ili932x::EntryMode::ID1.mask() == ssd1289::EntryMode::ID1.mask());
using ili932x::EntryMode;

// The scan directions with which the glass, as mounted, shows screen (x, y) at GRAM
// h = y, v = 319 - x: ILI932x SS and GS both set; SSD1289 RL clear and TB set, the same
// directions by its own names.
} // namespace

LcdController::LcdController(Board& board, LcdControllerOptions options)
    : board_(board), options_(options), gram_(static_cast<size_t>(kGramColumns) * kGramLines)
{
    // Power-on GRAM holds noise until the firmware clears it.
    uint32_t noise = 0x2545F491u;
    // A xorshift generator with a fixed nonzero seed: the noise looks random but is the same in
    // every run, so results stay repeatable.
    for (uint16_t& word : gram_)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        word = static_cast<uint16_t>(noise);
    }
    resetRegisters();
    board_.fsmc().attach(this);
    GpioPort& e = board_.gpio('E');
    if (options_.backlightActiveHigh)
        e.drive(kStrapPin, Drive::Low, this);
    // The level at construction is sampled here; the watcher then follows later changes. Registers
    // are reset on the falling side, so they already hold their defaults when the pin rises.
    inReset_ = !e.level(kResetPin);
    e.watch(kResetPin, [this](bool level) {
        inReset_ = !level;
        if (inReset_)
            resetRegisters();
    });
}

LcdController::LcdController(Board& board, LcdControllerType type)
    : LcdController(board, [type] {
          LcdControllerOptions options;
          options.type = type;
          return options;
      }())
{
}

LcdController::~LcdController() { board_.fsmc().attach(nullptr); }

uint16_t LcdController::deviceCode() const
{
    // A configured code wins over the type's own. Ili9325 has no case and takes the default.
    if (options_.deviceCode)
        return *options_.deviceCode;
    switch (options_.type)
    {
    case LcdControllerType::Ili9320:
        return 0x9320;
    case LcdControllerType::Ssd1289:
        return 0x8989;
    default:
        return 0x9325;
    }
}

// Clears everything first and then sets the registers whose reset value is not zero. The window
// ends are among them, so the window spans the whole memory: 0 to 239 by 0 to 319. GRAM, the read
// latch and the recorded writes survive a reset.
void LcdController::resetRegisters()
{
    regs_.fill(0);
    if (ssd())
    {
        for (const Register& r : {ssd1289::SleepMode::reg, ssd1289::EntryMode::reg, ssd1289::HorizontalRam::reg,
                                  ssd1289::kVerticalRamEnd})
            regs_[r.offset] = static_cast<uint16_t>(r.reset);
    }
    else
    {
        for (const Register& r : {ili932x::EntryMode::reg, ili932x::kWindowHEnd, ili932x::kWindowVEnd})
            regs_[r.offset] = static_cast<uint16_t>(r.reset);
    }
    oscillator_ = false;
    index_ = 0;
    h_ = v_ = 0;
    readPrimed_ = false;
}

LcdController::Window LcdController::window() const
{
    if (ssd())
    {
        using namespace ssd1289;
        // The SSD1289 packs both horizontal ends into one register: 0xEF00 means start 0, end 239.
        const uint16_t h = regs_[HorizontalRam::reg.offset];
        return {static_cast<int>(HorizontalRam::HSA.in(h)), static_cast<int>(HorizontalRam::HEA.in(h)),
                static_cast<int>(kVerticalAddress.in(regs_[kVerticalRamStart.offset])),
                static_cast<int>(kVerticalAddress.in(regs_[kVerticalRamEnd.offset]))};
    }
    using namespace ili932x;
    return {static_cast<int>(kHorizontal.in(regs_[kWindowHStart.offset])),
            static_cast<int>(kHorizontal.in(regs_[kWindowHEnd.offset])),
            static_cast<int>(kVertical.in(regs_[kWindowVStart.offset])),
            static_cast<int>(kVertical.in(regs_[kWindowVEnd.offset]))};
}

// The address counter after a GRAM access: along h or v first (AM), each up or down
// (I/D), wrapping inside the window.
void LcdController::advance()
{
    const Window w = window();
    const uint16_t mode = entryMode();
    // Moves one counter and returns true when it wrapped, which is the carry that moves the other
    // counter. With the full window, AM clear and both directions up, (239, 0) is followed by (0,
    // 1). Comparing with >= and <= also pulls in a counter that lies beyond the end it is moving
    // towards.
    auto step = [](int& counter, bool up, int lo, int hi) {
        if (up ? counter >= hi : counter <= lo)
        {
            counter = up ? lo : hi;
            return true;
        }
        counter += up ? 1 : -1;
        return false;
    };
    const bool upH = EntryMode::ID0.setIn(mode);
    const bool upV = EntryMode::ID1.setIn(mode);
    if (EntryMode::AM.setIn(mode))
    {
        if (step(v_, upV, w.vStart, w.vEnd))
            step(h_, upH, w.hStart, w.hEnd);
    }
    else if (step(h_, upH, w.hStart, w.hEnd))
        step(v_, upV, w.vStart, w.vEnd);
}

void LcdController::writeRegister(uint16_t index, uint16_t value)
{
    // Recorded before the range check, so writes to indexes past the register file show up in the
    // log too.
    if (options_.recordRegisterWrites)
        writes_.push_back({index, value, board_.now()});
    if (index >= regs_.size())
        return;
    regs_[index] = value;
    static_assert(ili932x::StartOscillation::OSC.mask() == ssd1289::Oscillation::OSCEN.mask());
    // Latches on with the first write that has the bit set; resetRegisters() clears it.
    if (index == ili932x::StartOscillation::reg.offset && ili932x::StartOscillation::OSC.setIn(value))
        oscillator_ = true;
    // An address write loads the counter directly. The field masks allow h up to 255 and v up to
    // 511, more than GRAM holds, so GRAM accesses on the bus check both against its size.
    if (index == (ssd() ? ssd1289::kGramX.offset : ili932x::kGramHorizontal.offset))
        h_ = static_cast<int>((ssd() ? ssd1289::kX : ili932x::kHorizontal).in(value));
    if (index == (ssd() ? ssd1289::kGramY.offset : ili932x::kGramVertical.offset))
        v_ = static_cast<int>((ssd() ? ssd1289::kY : ili932x::kVertical).in(value));
    readPrimed_ = false;
}

// With rs low the value selects a register; with rs high it is data for the selected one. Both
// paths drop a primed read, so the next GRAM read starts with the latch again.
void LcdController::busWrite(bool rs, uint16_t value)
{
    if (inReset_)
        return;
    if (!rs)
    {
        index_ = value;
        readPrimed_ = false;
        return;
    }
    if (index_ != kGramRegister)
    {
        writeRegister(index_, value);
        return;
    }
    if (h_ < kGramColumns && v_ < kGramLines)
        gram_[static_cast<size_t>(v_) * kGramColumns + h_] = value;
    // The counter moves even when the address was outside GRAM and nothing was stored.
    advance();
    readPrimed_ = false;
}

uint16_t LcdController::busRead(bool rs)
{
    if (inReset_ || !rs)
        return 0;
    // Tested before the plain register read, since register 0 returns the device code and not the
    // value written to it.
    if (index_ == ili932x::StartOscillation::reg.offset)
        return deviceCode();
    if (index_ != kGramRegister)
        return reg(index_);
    // GRAM reads pass through a latch: the first read after the address or index was
    // set returns what the latch held before.
    const uint16_t result = readLatch_;
    // The first read only loads the latch and leaves the address alone; later reads advance before
    // loading. After setting address A, reads return the old latch, then A, then the cell after A.
    if (readPrimed_)
        advance();
    readPrimed_ = true;
    readLatch_ = h_ < kGramColumns && v_ < kGramLines ? gram(h_, v_) : 0;
    return result;
}

bool LcdController::displayOn() const
{
    const uint16_t power = regs_[ili932x::PowerControl1::reg.offset]; // SSD1289 R10 sleep mode alike
    const bool awake = ssd() ? !ssd1289::SleepMode::SM.setIn(power)
                             : !(power & bitsOf({ili932x::PowerControl1::STB, ili932x::PowerControl1::SLP}));
    const Field on = ili932x::DisplayControl1::D; // SSD1289 R07 alike
    // Both bits of D must be set; any other value counts as off.
    return !inReset_ && oscillator_ && awake && on.in(regs_[ili932x::DisplayControl1::reg.offset]) == 3u;
}

bool LcdController::backlightOn() const
{
    // Active high, a high pin lights the backlight; active low, a low pin does.
    return board_.gpio('B').level(kBacklightPin) == options_.backlightActiveHigh;
}

// True when the columns run opposite to the mounted glass. The two families use opposite senses:
// with the register at its reset value of 0, an ILI932x is mirrored and an SSD1289 is not.
bool LcdController::sourceMirrored() const
{
    const uint16_t output = regs_[ili932x::DriverOutput::reg.offset]; // SSD1289 R01 alike
    return ssd() ? ssd1289::DriverOutput::RL.setIn(output) : !ili932x::DriverOutput::SS.setIn(output);
}

bool LcdController::gateMirrored() const
{
    return ssd() ? !ssd1289::DriverOutput::TB.setIn(regs_[ssd1289::DriverOutput::reg.offset])
                 : !ili932x::GateScan::GS.setIn(regs_[ili932x::GateScan::reg.offset]);
}

// Needs x in 0..319 and y in 0..239, as gram() does no range check. Screen (0, 0) maps to h = 0, v
// = 319; with both directions mirrored it becomes h = 239, v = 0.
uint16_t LcdController::content(int x, int y) const
{
    int h = y;
    int v = kScreenWidth - 1 - x;
    if (sourceMirrored())
        h = kGramColumns - 1 - h;
    if (gateMirrored())
        v = kGramLines - 1 - v;
    return gram(h, v);
}

RgbImage LcdController::image() const
{
    RgbImage picture(kScreenWidth, kScreenHeight);
    if (!displayOn() || !backlightOn())
        return picture;
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++)
        {
            const uint16_t c = content(x, y);
            // Splits the 5-6-5 pixel. Repeating the top bits in the low ones stretches each
            // channel to the full range: red 31 becomes 248 | 7 = 255, and 0 stays 0.
            const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
            uint8_t* px = picture.pixel(x, y);
            px[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            px[1] = static_cast<uint8_t>(g << 2 | g >> 4);
            px[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    return picture;
}
} // namespace vboard
