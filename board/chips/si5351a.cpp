/*
 * Follows the two bus lines edge by edge, keeps the register image they write and derives the
 * clock outputs from it. Rising SCL edges sample a bit and falling ones change SDA or close a
 * byte, while SDA edges during high SCL start or stop a transfer. Each data byte is stored as soon
 * as it is complete, and storing it refreshes the cached outputs, so output() is only a lookup.
 * Reads and writes share one register pointer, which outlives the transfer that set it.
 */
#include "si5351a.h"

#include <utility>

namespace vboard
{
namespace
{
constexpr int kRegStatus = 0;
constexpr int kRegOutputDisable = 3;
constexpr int kRegClockControl = 16; // CLK0; CLKn at 16 + n
constexpr int kRegPllParams = 26;    // PLLA; PLLB 8 later
constexpr int kRegMultisynthParams = 42;
constexpr int kRegPllReset = 177;
constexpr int kRegCrystalLoad = 183;
constexpr int kBlockBytes = 8;
constexpr int kClockControls = 8;

constexpr uint8_t kPowerDown = 0x80;
constexpr uint8_t kIntegerMode = 0x40;
constexpr uint8_t kFromPllB = 0x20;
constexpr uint8_t kSourceMask = 0x0C;
constexpr uint8_t kOwnMultisynth = 0x0C;
constexpr uint8_t kDivBy4 = 0x0C;
constexpr uint8_t kPllResetBits[2] = {0x20, 0x80};
constexpr uint8_t kLossOfLockBits[2] = {0x20, 0x40};

bool inPllBlock(int n, int pll)
{
    const int first = kRegPllParams + kBlockBytes * pll;
    return n >= first && n < first + kBlockBytes;
}
} // namespace

Si5351a::Si5351a(Board& board, double crystalHz) : board_(board), crystalHz_(crystalHz)
{
    regs_[kRegOutputDisable] = 0xFF;
    for (int n = 0; n < kClockControls; n++)
        regs_[kRegClockControl + n] = kPowerDown;
    regs_[kRegCrystalLoad] = 0xE4;
    updateOutputs();

    GpioPort& port = board.gpio('B');
    // The board's pull-up resistors: open-drain bus lines idle high.
    port.setPull(kSdaPin, Pull::Up);
    port.setPull(kSclPin, Pull::Up);
    // Taken after the pull-ups are set, so the first watched edge is compared with the real idle
    // level.
    sda_ = port.level(kSdaPin);
    scl_ = port.level(kSclPin);
    port.watch(kSdaPin, [this](bool level) { onSda(level); });
    port.watch(kSclPin, [this](bool level) { onScl(level); });
}

uint8_t Si5351a::reg(int n) const
{
    if (n != kRegStatus)
        return regs_.at(n);
    // Built on every read from the lock flags, not stored: after power-up both PLLs are unsettled
    // and it reads 0x60.
    uint8_t status = 0;
    for (int pll = 0; pll < 2; pll++)
        if (!pllSettled_[pll])
            status |= kLossOfLockBits[pll];
    return status;
}

// ---- bus -----------------------------------------------------------------------------

void Si5351a::onSda(bool level)
{
    const bool was = sda_;
    // Updated even while SCL is low, because onScl samples this copy on the next rising edge.
    sda_ = level;
    if (!scl_ || was == level)
        return;
    if (level)
        stop();
    else
        start();
}

void Si5351a::onScl(bool level)
{
    // Tracked in Idle too, since onSda needs it to recognise the next START.
    scl_ = level;
    if (phase_ == Phase::Idle)
        return;
    if (level)
    {
        clocks_++;
        if (phase_ == Phase::Transmit)
        {
            if (clocks_ == 9)
                masterAcked_ = !sda_;
        }
        else if (clocks_ <= 8)
            shift_ = static_cast<uint8_t>((shift_ << 1) | (sda_ ? 1 : 0));
        return;
    }

    if (phase_ == Phase::Transmit)
    {
        // Bit 7 went out when the byte was loaded, so the falling edge after clock 1 puts out bit
        // 6 and the one after clock 7 bit 0.
        if (clocks_ < 8)
            putSda((shift_ >> (7 - clocks_)) & 1);
        else if (clocks_ == 8)
            putSda(true); // the master's ACK / NACK
        else if (!masterAcked_)
            phase_ = Phase::Idle;
        else
        {
            clocks_ = 0;
            // The 8-bit pointer wraps from 255 to 0, so a long read stays inside the register
            // array.
            shift_ = reg(pointer_++);
            putSda(shift_ & 0x80);
        }
        return;
    }
    // The falling edge that follows a START arrives with clocks_ at 0 and matches neither case.
    if (clocks_ == 8)
        byteReceived();
    else if (clocks_ == 9)
        ackClockEnded();
}

void Si5351a::start()
{
    // A repeated START also closes the write before it.
    finishWrite();
    phase_ = Phase::Address;
    clocks_ = 0;
    shift_ = 0;
    putSda(true);
}

void Si5351a::stop()
{
    finishWrite();
    phase_ = Phase::Idle;
    putSda(true);
}

void Si5351a::finishWrite()
{
    // A transfer that only set the pointer, as before a read, has no bytes and is not logged.
    if (!current_.bytes.empty())
    {
        if (writes_.size() == kWriteLog)
            writes_.pop_front();
        writes_.push_back(std::move(current_));
    }
    current_ = {};
}

void Si5351a::byteReceived()
{
    switch (phase_)
    {
    case Phase::Address:
        // The address sits above the read/write bit: 0xC0 is a write to 0x60, 0xC1 a read. Another
        // address gets no ACK.
        if ((shift_ >> 1) != kAddress)
        {
            phase_ = Phase::Idle;
            return;
        }
        reading_ = (shift_ & 1) != 0;
        break;
    case Phase::Pointer:
        pointer_ = shift_;
        current_ = {pointer_, {}};
        break;
    case Phase::Data:
        current_.bytes.push_back(shift_);
        store(pointer_++, shift_);
        break;
    default:
        return;
    }
    putSda(false);
}

void Si5351a::ackClockEnded()
{
    clocks_ = 0;
    if (phase_ == Phase::Address && reading_)
    {
        phase_ = Phase::Transmit;
        // The first bit must be on SDA before the next rising edge, so the byte is loaded as the
        // ACK clock ends.
        shift_ = reg(pointer_++);
        putSda(shift_ & 0x80);
        return;
    }
    shift_ = 0;
    putSda(true);
    phase_ = phase_ == Phase::Address ? Phase::Pointer : Phase::Data;
}

void Si5351a::putSda(bool level)
{
    // A high bit releases the line and leaves the pull-up to raise it.
    board_.scheduler().after(kOutputDelay, [this, level] {
        board_.gpio('B').drive(kSdaPin, level ? Drive::Released : Drive::Low, this);
    });
}

void Si5351a::store(uint8_t n, uint8_t value)
{
    if (n == kRegStatus)
        return;
    if (n == kRegPllReset)
    {
        for (int pll = 0; pll < 2; pll++)
            if (value & kPllResetBits[pll])
                pllSettled_[pll] = true;
        // The reset bits clear themselves: writing 0xAC settles both PLLs and leaves 0x0C.
        regs_[n] = value & static_cast<uint8_t>(~(kPllResetBits[0] | kPllResetBits[1]));
    }
    else
    {
        // Compared before the register is overwritten; rewriting the same value keeps the PLL
        // settled.
        for (int pll = 0; pll < 2; pll++)
            if (inPllBlock(n, pll) && regs_[n] != value)
                pllSettled_[pll] = false;
        regs_[n] = value;
    }
    updateOutputs();
}

// ---- outputs -------------------------------------------------------------------------

double Si5351a::blockRatio(const uint8_t* block, bool integer)
{
    // P1 = 3584 (bytes 3 and 4 = 0x0E, 0x00) with P2 = 0 and P3 = 1 gives (3584 + 512) / 128 = 32,
    // so a 27 MHz crystal makes 864 MHz. Byte 5 holds the top four bits of both P3 and P2.
    const uint32_t p1 = (block[2] & 0x03u) << 16 | block[3] << 8 | block[4];
    const uint32_t p2 = (block[5] & 0x0Fu) << 16 | block[6] << 8 | block[7];
    const uint32_t p3 = (block[5] & 0xF0u) << 12 | block[0] << 8 | block[1];
    if (integer)
        return (p1 + 512) / 128.0;
    if (p3 == 0)
        return 0;
    return (p1 + 512 + static_cast<double>(p2) / p3) / 128.0;
}

double Si5351a::pllRatio(int pll) const { return blockRatio(&regs_.at(kRegPllParams + kBlockBytes * pll), false); }

double Si5351a::multisynthRatio(int ms) const
{
    const uint8_t* block = &regs_.at(kRegMultisynthParams + kBlockBytes * ms);
    if ((block[2] & kDivBy4) == kDivBy4)
        return 4.0;
    return blockRatio(block, (regs_[kRegClockControl + ms] & kIntegerMode) != 0);
}

SynthOutput Si5351a::output(int clk) const
{
    if (clk < 0 || clk >= kOutputs)
        return {false, 0.0};
    return outputs_[clk];
}

// The front end asks for the outputs at every ADC sample; they change only with the
// registers, so they are worked out when a register is stored.
void Si5351a::updateOutputs()
{
    for (int clk = 0; clk < kOutputs; clk++)
        outputs_[clk] = computeOutput(clk);
}

SynthOutput Si5351a::computeOutput(int clk) const
{
    const uint8_t control = regs_[kRegClockControl + clk];
    const int pll = (control & kFromPllB) ? 1 : 0;
    const double vco = crystalHz_ * pllRatio(pll);
    const double ratio = multisynthRatio(clk);
    // Zero ratios are caught here, before the division below.
    if ((control & kPowerDown) || (control & kSourceMask) != kOwnMultisynth || !pllSettled_[pll] || vco == 0 ||
        ratio == 0)
        return {false, 0.0};
    // A field of 3 divides by 8: 864 MHz through a ratio of 108 leaves as 1 MHz.
    const int rdiv = (regs_[kRegMultisynthParams + kBlockBytes * clk + 2] >> 4) & 7;
    const double hz = vco / ratio / (1 << rdiv);
    return {(regs_[kRegOutputDisable] & (1u << clk)) == 0, hz};
}
} // namespace vboard
