/*
 * Decodes a two-wire bus from pin-level changes, keeps a 256-byte register image and derives three
 * clock outputs from it. The SDA and SCL watchers drive a phase machine: a rising SCL samples a
 * bit, a falling SCL acts on the clock count reached and schedules what SDA shows next. Data bytes
 * go through store, which tracks whether each PLL is settled and then recomputes the cached
 * outputs. A PLL's parameters must be written before its reset bit, since a later change unsettles
 * it again.
 */
#include "si5351a.h"

#include <utility>

namespace vboard
{
namespace
{
using namespace si5351;

// Index 0 is PLL A and 1 is PLL B here, in kLossOfLockBits, in pllSettled_ and in the MS_SRC
// choice; the orders must agree.
constexpr Field kPllResetBits[2] = {PllReset::PLLA_RST, PllReset::PLLB_RST};
constexpr Field kLossOfLockBits[2] = {DeviceStatus::LOL_A, DeviceStatus::LOL_B};
constexpr int kClockControlFirst = static_cast<int>(ClockControl::reg.offset);
constexpr int kPllParams = static_cast<int>(kPllAParameters.offset);
constexpr int kMultisynthParams = static_cast<int>(kMultisynth0Parameters.offset);

bool inPllBlock(int n, int pll)
{
    const int first = kPllParams + kParameterBytes * pll;
    return n >= first && n < first + kParameterBytes;
}
} // namespace

Si5351a::Si5351a(Board& board, double crystalHz) : board_(board), crystalHz_(crystalHz)
{
    regs_[kOutputEnable.offset] = static_cast<uint8_t>(kOutputEnable.reset);
    for (int n = 0; n < ClockControl::kCount; n++)
        regs_[kClockControlFirst + n] = static_cast<uint8_t>(ClockControl::reg.reset);
    regs_[kCrystalLoad.offset] = static_cast<uint8_t>(kCrystalLoad.reset);
    updateOutputs();

    GpioPort& port = board.gpio('B');
    // The board's pull-up resistors: open-drain bus lines idle high.
    port.setPull(kSdaPin, Pull::Up);
    port.setPull(kSclPin, Pull::Up);
    // Start from the real line levels, so the first callback is compared with the true previous
    // state.
    sda_ = port.level(kSdaPin);
    scl_ = port.level(kSclPin);
    port.watch(kSdaPin, [this](bool level) { onSda(level); });
    port.watch(kSclPin, [this](bool level) { onScl(level); });
}

uint8_t Si5351a::reg(int n) const
{
    if (n != static_cast<int>(DeviceStatus::reg.offset))
        return regs_.at(n);
    uint8_t status = 0;
    for (int pll = 0; pll < 2; pll++)
        if (!pllSettled_[pll])
            status |= static_cast<uint8_t>(kLossOfLockBits[pll].mask());
    return status;
}

// ---- bus -----------------------------------------------------------------------------

void Si5351a::onSda(bool level)
{
    const bool was = sda_;
    sda_ = level;
    // The level is recorded even while SCL is low, because onScl samples sda_ on the next rising
    // edge.
    if (!scl_ || was == level)
        return;
    if (level)
        stop();
    else
        start();
}

void Si5351a::onScl(bool level)
{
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

    // The top bit is already out before the first clock, so after n rising edges bit 7 - n
    // follows: n = 1 puts out bit 6.
    if (phase_ == Phase::Transmit)
    {
        if (clocks_ < 8)
            putSda((shift_ >> (7 - clocks_)) & 1);
        else if (clocks_ == 8)
            putSda(true); // the master's ACK / NACK
        else if (!masterAcked_)
            phase_ = Phase::Idle;
        else
        {
            clocks_ = 0;
            shift_ = reg(pointer_++);
            putSda(shift_ & 0x80);
        }
        return;
    }
    // The fall right after a START arrives with a count of 0 and does nothing.
    if (clocks_ == 8)
        byteReceived();
    else if (clocks_ == 9)
        ackClockEnded();
}

// Also serves a repeated START. pointer_ is kept, so a write of just the pointer followed by a
// read starts at that register.
void Si5351a::start()
{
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
    // A transaction that set only the pointer, or was cut off before its first full data byte,
    // leaves no log entry.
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
        // The low bit is the direction: 0xC0 addresses this chip for writing, 0xC1 for reading.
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
        // The eight-bit pointer wraps from 255 to 0.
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
        // The first data bit replaces the ACK level directly, as the master clocks it in on the
        // next rising edge.
        phase_ = Phase::Transmit;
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
    board_.scheduler().after(kOutputDelay, [this, level] {
        board_.gpio('B').drive(kSdaPin, level ? Drive::Released : Drive::Low, this);
    });
}

void Si5351a::store(uint8_t n, uint8_t value)
{
    if (n == DeviceStatus::reg.offset)
        return;
    if (n == PllReset::reg.offset)
    {
        for (int pll = 0; pll < 2; pll++)
            if (kPllResetBits[pll].setIn(value))
                pllSettled_[pll] = true;
        // The reset bits act once and are not stored: writing 0xA0 settles both PLLs and leaves
        // 0x00.
        regs_[n] = value & static_cast<uint8_t>(~bitsOf({kPllResetBits[0], kPllResetBits[1]}));
    }
    else
    {
        // Compare before storing: rewriting the same value leaves the PLL settled.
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
    const uint32_t p1 = Block2::P1_HIGH.in(block[2]) << 16 | block[3] << 8 | block[4];
    const uint32_t p2 = Block5::P2_HIGH.in(block[5]) << 16 | block[6] << 8 | block[7];
    const uint32_t p3 = Block5::P3_HIGH.in(block[5]) << 16 | block[0] << 8 | block[1];
    // Integer mode is decided before the P3 check, so it works with P3 = 0. With P1 = 1536 the
    // ratio is 2048 / 128 = 16; adding P2 / P3 = 1 / 2 in fractional mode gives 16.00390625.
    if (integer)
        return (p1 + 512) / 128.0;
    if (p3 == 0)
        return 0;
    return (p1 + 512 + static_cast<double>(p2) / p3) / 128.0;
}

double Si5351a::pllRatio(int pll) const { return blockRatio(&regs_.at(kPllParams + kParameterBytes * pll), false); }

double Si5351a::multisynthRatio(int ms) const
{
    const uint8_t* block = &regs_.at(kMultisynthParams + kParameterBytes * ms);
    if (Block2::DIVBY4.in(block[2]) == Block2::kDivideBy4)
        return 4.0;
    return blockRatio(block, ClockControl::MS_INT.setIn(regs_[kClockControlFirst + ms]));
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
    const uint8_t control = regs_[kClockControlFirst + clk];
    const int pll = ClockControl::MS_SRC.setIn(control) ? 1 : 0;
    const double vco = crystalHz_ * pllRatio(pll);
    const double ratio = multisynthRatio(clk);
    // The zero checks also guard the division below.
    if (ClockControl::CLK_PDN.setIn(control) || ClockControl::CLK_SRC.in(control) != ClockControl::kOwnMultisynth ||
        !pllSettled_[pll] || vco == 0 ||
        ratio == 0)
        return {false, 0.0};
    const uint32_t rdiv = Block2::R_DIV.in(regs_[kMultisynthParams + kParameterBytes * clk + 2]);
    // For example, 27 MHz with a PLL ratio of 32 gives 864 MHz; a multisynth ratio of 100 and
    // R_DIV 1 make 4.32 MHz.
    const double hz = vco / ratio / (1 << rdiv);
    return {!Field{"CLKx_OEB", static_cast<unsigned>(clk)}.setIn(regs_[kOutputEnable.offset]), hz};
}
} // namespace vboard
