#include "lcd_controller.h"

namespace vboard
{
namespace
{
constexpr int kResetPin = 1;     // PE1, active low
constexpr int kBacklightPin = 5; // PB5
constexpr int kStrapPin = 6;     // PE6

// Entry-mode bits, the same in ILI932x R03 and SSD1289 R11.
constexpr uint16_t kAm = 1u << 3;
constexpr uint16_t kIncH = 1u << 4;
constexpr uint16_t kIncV = 1u << 5;

// The scan directions with which the glass, as mounted, shows screen (x, y) at GRAM
// h = y, v = 319 - x. ILI932x: SS (R01 bit 8) and GS (R60 bit 15) both set. SSD1289:
// RL (R01 bit 14) clear and TB (R01 bit 9) set, the same directions by its own names.
constexpr uint16_t kIliSs = 1u << 8;
constexpr uint16_t kIliGs = 1u << 15;
constexpr uint16_t kSsdRl = 1u << 14;
constexpr uint16_t kSsdTb = 1u << 9;
} // namespace

LcdController::LcdController(Board& board, LcdControllerOptions options)
    : board_(board), options_(options), gram_(static_cast<size_t>(kGramColumns) * kGramLines)
{
    // Power-on GRAM holds noise until the firmware clears it.
    uint32_t noise = 0x2545F491u;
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

void LcdController::resetRegisters()
{
    regs_.fill(0);
    if (ssd())
    {
        regs_[0x10] = 0x0001; // sleep
        regs_[0x11] = 0x6830;
        regs_[0x44] = 0xEF00;
        regs_[0x46] = 0x013F;
    }
    else
    {
        regs_[0x03] = 0x0030;
        regs_[0x51] = 0x00EF;
        regs_[0x53] = 0x013F;
    }
    oscillator_ = false;
    index_ = 0;
    h_ = v_ = 0;
    readPrimed_ = false;
}

LcdController::Window LcdController::window() const
{
    if (ssd())
        return {regs_[0x44] & 0xFF, regs_[0x44] >> 8, regs_[0x45] & 0x1FF, regs_[0x46] & 0x1FF};
    return {regs_[0x50] & 0xFF, regs_[0x51] & 0xFF, regs_[0x52] & 0x1FF, regs_[0x53] & 0x1FF};
}

// The address counter after a GRAM access: along h or v first (AM), each up or down
// (I/D), wrapping inside the window.
void LcdController::advance()
{
    const Window w = window();
    const uint16_t mode = entryMode();
    auto step = [](int& counter, bool up, int lo, int hi) {
        if (up ? counter >= hi : counter <= lo)
        {
            counter = up ? lo : hi;
            return true;
        }
        counter += up ? 1 : -1;
        return false;
    };
    if (mode & kAm)
    {
        if (step(v_, mode & kIncV, w.vStart, w.vEnd))
            step(h_, mode & kIncH, w.hStart, w.hEnd);
    }
    else if (step(h_, mode & kIncH, w.hStart, w.hEnd))
        step(v_, mode & kIncV, w.vStart, w.vEnd);
}

void LcdController::writeRegister(uint16_t index, uint16_t value)
{
    if (options_.recordRegisterWrites)
        writes_.push_back({index, value, board_.now()});
    if (index >= regs_.size())
        return;
    regs_[index] = value;
    if (index == 0x00 && (value & 1u))
        oscillator_ = true;
    if (index == (ssd() ? 0x4E : 0x20))
        h_ = value & 0xFF;
    if (index == (ssd() ? 0x4F : 0x21))
        v_ = value & 0x1FF;
    readPrimed_ = false;
}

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
    advance();
    readPrimed_ = false;
}

uint16_t LcdController::busRead(bool rs)
{
    if (inReset_ || !rs)
        return 0;
    if (index_ == 0x00)
        return deviceCode();
    if (index_ != kGramRegister)
        return reg(index_);
    // GRAM reads pass through a latch: the first read after the address or index was
    // set returns what the latch held before.
    const uint16_t result = readLatch_;
    if (readPrimed_)
        advance();
    readPrimed_ = true;
    readLatch_ = h_ < kGramColumns && v_ < kGramLines ? gram(h_, v_) : 0;
    return result;
}

bool LcdController::displayOn() const
{
    const bool awake = ssd() ? !(regs_[0x10] & 1u) : !(regs_[0x10] & 3u);
    return !inReset_ && oscillator_ && awake && (regs_[0x07] & 3u) == 3u;
}

bool LcdController::backlightOn() const
{
    return board_.gpio('B').level(kBacklightPin) == options_.backlightActiveHigh;
}

bool LcdController::sourceMirrored() const
{
    return ssd() ? (regs_[0x01] & kSsdRl) != 0 : (regs_[0x01] & kIliSs) == 0;
}

bool LcdController::gateMirrored() const
{
    return ssd() ? (regs_[0x01] & kSsdTb) == 0 : (regs_[0x60] & kIliGs) == 0;
}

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
            const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
            uint8_t* px = picture.pixel(x, y);
            px[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            px[1] = static_cast<uint8_t>(g << 2 | g >> 4);
            px[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    return picture;
}
} // namespace vboard
