/*
 * Models two converters behind register windows, working out conversions when someone looks
 * instead of scheduling each one. A start freezes the sequence and its timing into a run;
 * catchUp(), called ahead of register accesses and resets, then produces what has ended by now and
 * raises the first converter's DMA requests. requestTime() foretells those requests, so changes
 * that move them are announced through dmaTimingChanged(). A second converter that joins in dual
 * mode has no run of its own and follows the first. Calibration uses scheduler events, which are
 * cancelled before a converter is reset or destroyed.
 */
#include "adc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vboard
{
namespace
{
constexpr uint32_t kSr = 0x00, kCr1 = 0x04, kCr2 = 0x08, kSmpr1 = 0x0C, kSmpr2 = 0x10;
constexpr uint32_t kHtr = 0x24, kSqr1 = 0x2C, kSqr2 = 0x30, kSqr3 = 0x34, kJdr1 = 0x3C, kDr = 0x4C;

constexpr uint32_t kSrEoc = 1u << 1, kSrStrt = 1u << 4;
constexpr uint32_t kCr1Interrupts = (1u << 5) | (1u << 6) | (1u << 7);
constexpr uint32_t kCr1Watchdog = (1u << 22) | (1u << 23);
constexpr uint32_t kCr1Scan = 1u << 8;
constexpr uint32_t kCr2Adon = 1u << 0, kCr2Cont = 1u << 1, kCr2Cal = 1u << 2, kCr2Rstcal = 1u << 3;
constexpr uint32_t kCr2Dma = 1u << 8, kCr2Align = 1u << 11;
constexpr uint32_t kCr2ExtselMask = 7u << 17, kCr2ExtselSoftware = 7u << 17;
constexpr uint32_t kCr2Exttrig = 1u << 20, kCr2Jswstart = 1u << 21, kCr2Swstart = 1u << 22;
constexpr uint32_t kCr2SelfClearing = kCr2Cal | kCr2Rstcal | kCr2Swstart | kCr2Jswstart;

constexpr uint32_t kDualRegularSimultaneous = 6;
// A limit that no conversion index reaches in practice, so continuous runs need no separate path.
constexpr uint64_t kContinuous = ~uint64_t{0};
// Times are counted in half clocks so that 1.5 and 12.5 stay whole numbers; the shortest
// conversion is 3 + 25 = 28 halves, or 14 clocks.
constexpr uint32_t kConversionHalves = 25; // 12.5 clocks

// Writable bits of each register, by offset / 4.
constexpr std::array<uint32_t, 20> kWritable = {
    0x0000001F, 0x00CFFFFF, 0x00FEF90F, 0x00FFFFFF, 0x3FFFFFFF, 0x00000FFF, 0x00000FFF,
    0x00000FFF, 0x00000FFF, 0x00000FFF, 0x00000FFF, 0x00FFFFFF, 0x3FFFFFFF, 0x3FFFFFFF,
    0x003FFFFF, 0,          0,          0,          0,          0,
};

// Sample times of the SMP codes, in half clocks: 1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5.
constexpr std::array<uint32_t, 8> kSampleHalves = {3, 15, 27, 57, 83, 111, 143, 479};

constexpr int kPinOfChannel10 = 0; // PC0, channel I
constexpr int kPinOfChannel11 = 1; // PC1, channel Q
constexpr uint16_t kFullScale = 4095;
} // namespace

// Leaves calibrationEvent alone: a caller with a calibration under way cancels it first, or the
// event would later mark the freshly reset converter as calibrated.
void Adc::Converter::reset()
{
    regs.fill(0);
    reg(kHtr) = 0x0FFF;
    result = 0;
    powered = false;
    calibrated = false;
    run.reset();
}

Adc::Adc(Board& board, AdcInputs& inputs) : board_(board), inputs_(inputs), inputPort_(board.gpio('C'))
{
    for (int i = 0; i < 2; i++)
    {
        converters_[i].index = i;
        converters_[i].reset();
    }
    board.bus().map(kAdc1Base, 0x400, adc1Window_, "ADC1");
    board.bus().map(kAdc2Base, 0x400, adc2Window_, "ADC2");
    board.rcc().onPeripheralReset([this](Clock clock) {
        if (clock != Clock::Adc1 && clock != Clock::Adc2)
            return;
        // Conversions that ended before the reset still deliver their DMA requests; after
        // c.reset() their run is gone.
        catchUp();
        Converter& c = converters_[clock == Clock::Adc1 ? 0 : 1];
        board_.scheduler().cancel(c.calibrationEvent);
        c.reset();
        dmaTimingChanged();
    });
}

Adc::~Adc()
{
    // The events hold references to this object and its converters, so none may outlive them.
    for (Converter& c : converters_)
        board_.scheduler().cancel(c.calibrationEvent);
    board_.bus().unmap(adc1Window_);
    board_.bus().unmap(adc2Window_);
}

// Looks the controller up on first need and connects the request line once. A null result is not
// remembered as final: the next call asks the board again.
Dma* Adc::dma()
{
    if (!dma_)
    {
        dma_ = board_.find<Dma>();
        if (dma_)
            dma_->connect(kDmaChannel, *this);
    }
    return dma_;
}

void Adc::dmaTimingChanged()
{
    if (Dma* d = dma())
        d->requesterChanged(kDmaChannel);
}

bool Adc::clocked(const Converter& c) const
{
    return board_.rcc().require(c.index == 0 ? Clock::Adc1 : Clock::Adc2, name(c));
}

// The second converter raises no requests of its own; in dual mode its result travels in the upper
// half of the first one's data register.
bool Adc::requestsDma() const
{
    const Converter& master = converters_[0];
    return master.run && (master.reg(kCr2) & kCr2Dma);
}

// ---- registers --------------------------------------------------------------------------

uint32_t Adc::readRegister(Converter& c, uint32_t offset)
{
    if (!clocked(c))
        return 0;
    // Brings the flags and the result up to this instant before they are read.
    catchUp();
    if (offset == kDr)
    {
        // Reading the data register clears this converter's end flag. In dual mode results 0x123
        // and 0x456 read as 0x04560123.
        c.reg(kSr) &= ~kSrEoc;
        const bool dual = c.index == 0 && ((c.reg(kCr1) >> 16) & 0xF) == kDualRegularSimultaneous;
        return c.result | (dual ? uint32_t{converters_[1].result} << 16 : 0u);
    }
    if (offset >= kJdr1 && offset < kDr)
        return 0;
    return offset < kRegisters * 4 ? c.reg(offset) : 0;
}

void Adc::writeRegister(Converter& c, uint32_t offset, uint32_t value)
{
    if (!clocked(c) || offset >= kRegisters * 4)
        return;
    // Conversions that have already ended are worked out under the old settings, such as the
    // alignment bit, before the write changes them.
    catchUp();
    switch (offset)
    {
    case kSr: // bits are cleared by writing 0
        // Ones change nothing, so a flag cannot be set from here: with 0x12 in the register,
        // writing 0xFFFFFFFD leaves 0x10.
        c.reg(kSr) &= value | ~kWritable[0];
        return;
    case kCr1:
        if (value & (kCr1Interrupts | kCr1Watchdog))
            board_.fault(std::string(name(c)) + ": conversion interrupts and the analog watchdog are not modelled");
        c.reg(kCr1) = value & kWritable[1];
        return;
    case kCr2:
        writeControl2(c, value);
        return;
    default:
        c.reg(offset) = value & kWritable[offset / 4];
        return;
    }
}

// Works on the difference between the old and new values: power first, then calibration, then the
// software start, so one write can power the converter and start it. The DMA side is told last,
// when the run has its final shape.
void Adc::writeControl2(Converter& c, uint32_t value)
{
    const uint32_t old = c.reg(kCr2);
    value &= kWritable[2];
    // The self-clearing bits stay set until the hardware is done with them.
    c.reg(kCr2) = (value & ~kCr2SelfClearing) | (old & (kCr2Cal | kCr2Rstcal));

    // Switching on does not convert by itself. With 0x1 in the register, writing 0x1 again starts
    // a run, while writing 0x3 changes another bit as well and does not.
    if (!(old & kCr2Adon) && (value & kCr2Adon))
        c.powered = true;
    else if ((old & kCr2Adon) && !(value & kCr2Adon))
    {
        c.powered = false;
        // An event left pending would mark the converter as calibrated while it is off. The
        // calibrated flag itself keeps its value through a power-down.
        board_.scheduler().cancel(c.calibrationEvent);
        c.reg(kCr2) &= ~(kCr2Cal | kCr2Rstcal);
        stop(c);
    }
    else if ((old & kCr2Adon) && value == (old & ~kCr2SelfClearing))
        start(c); // ADON written again alone

    // Starts on a change from 0 to 1, so writing the bit again during a calibration does not begin
    // a second one.
    if ((value & kCr2Rstcal) && !(old & kCr2Rstcal))
        calibrate(c, kCr2Rstcal, kResetCalibrationClocks);
    if ((value & kCr2Cal) && !(old & kCr2Cal))
        calibrate(c, kCr2Cal, kCalibrationClocks);
    if (value & kCr2Jswstart)
        board_.fault(std::string(name(c)) + ": injected conversions are not modelled");
    // The start bit has effect with the external trigger enabled and software selected as its
    // source; otherwise it is dropped, since it was not stored above.
    if ((value & kCr2Swstart) && (value & kCr2Exttrig) && (value & kCr2ExtselMask) == kCr2ExtselSoftware)
        start(c);

    // With 41 conversions done, the limit becomes 42, so index 41 is the last. The minimum keeps
    // an earlier limit if there is one.
    if ((old & kCr2Cont) && !(value & kCr2Cont) && c.run)
        c.run->limit = std::min(c.run->limit, c.run->done + 1); // the conversion under way ends the run
    if (c.index == 0)
        dmaTimingChanged();
}

// Sets the bit now and lets an event clear it when the time is up, so firmware can poll it. The
// duration uses the ADC clock at the start. A reset calibration ends with the converter
// uncalibrated; the other kind ends with it calibrated.
void Adc::calibrate(Converter& c, uint32_t bit, uint32_t clocks)
{
    if (!c.powered)
    {
        board_.fault(std::string(name(c)) + ": calibration started while the converter is off");
        return;
    }
    c.reg(kCr2) |= bit;
    const Picos duration = cyclesToPicos(clocks, board_.rcc().adcClockHz());
    c.calibrationEvent = board_.scheduler().after(duration, [this, &c, bit] {
        c.reg(kCr2) &= ~bit;
        c.calibrated = bit == kCr2Cal;
    });
}

// ---- conversion runs --------------------------------------------------------------------

Adc::Run Adc::plan(const Converter& c) const
{
    // Reads the sequence from the registers once; later writes to them do not alter a run already
    // planned.
    Run run;
    const bool scan = (c.reg(kCr1) & kCr1Scan) != 0;
    run.ranks = scan ? static_cast<int>((c.reg(kSqr1) >> 20) & 0xF) + 1 : 1;
    for (int r = 0; r < run.ranks; r++)
    {
        // Each register holds six ranks of five bits, the lowest ranks in SQR3. Rank 7 is in SQR2
        // at bit 5, because 7 % 6 is 1.
        const uint32_t sqr = r < 6 ? c.reg(kSqr3) : r < 12 ? c.reg(kSqr2) : c.reg(kSqr1);
        const uint8_t ch = static_cast<uint8_t>((sqr >> (5 * (r % 6))) & 0x1F);
        uint32_t smp = 0; // channels above 17 do not exist; they convert nothing at the shortest time
        if (ch >= 10 && ch <= 17)
            smp = (c.reg(kSmpr1) >> (3 * (ch - 10))) & 7;
        else if (ch < 10)
            smp = (c.reg(kSmpr2) >> (3 * ch)) & 7;
        run.channel[r] = ch;
        run.sampleHalves[r] = kSampleHalves[smp];
        // The offset is taken before the rank's own time is added: two ranks of 28 halves start at
        // 0 and 28 and give a sequence of 56.
        run.offsetHalves[r] = run.sequenceHalves;
        run.sequenceHalves += run.sampleHalves[r] + kConversionHalves;
    }
    run.limit = (c.reg(kCr2) & kCr2Cont) ? kContinuous : static_cast<uint64_t>(run.ranks);
    return run;
}

void Adc::start(Converter& c)
{
    // Cleared even when the start is refused or a run is already going.
    c.reg(kCr2) &= ~kCr2Swstart;
    if (!c.powered)
    {
        board_.fault(std::string(name(c)) + ": conversion started while the converter is off");
        return;
    }
    if (c.run)
        return; // already converting
    const uint32_t hz = board_.rcc().adcClockHz();
    if (hz > kMaxClockHz)
        board_.fault(std::string(name(c)) + ": ADC clock of " + std::to_string(hz) + " Hz is above 14 MHz");

    Run run = plan(c);
    run.start = board_.now();
    run.halfClockHz = 2ull * hz;
    // Each rank samples at a fixed step from its first instant: the series the front end
    // works out cheaply one sample after the other.
    const double halfClockHz = static_cast<double>(run.halfClockHz);
    // The sample instant is the end of the sample time, 12.5 clocks before the result is ready.
    for (int r = 0; r < run.ranks; r++)
        run.firstSampleSeconds[r] =
            toSeconds(run.start) + static_cast<double>(run.offsetHalves[r] + run.sampleHalves[r]) / halfClockHz;
    run.sequenceSeconds = static_cast<double>(run.sequenceHalves) / halfClockHz;
    const uint32_t dualMode = (c.reg(kCr1) >> 16) & 0xF;
    if (c.index == 0 && dualMode == kDualRegularSimultaneous)
    {
        const Converter& slave = converters_[1];
        const uint32_t cr2 = slave.reg(kCr2);
        // The second converter joins if it is powered, idle and set to an external trigger with
        // software as source; otherwise the first converts alone.
        run.slave = slave.powered && !slave.run && (cr2 & kCr2Exttrig) && (cr2 & kCr2ExtselMask) == kCr2ExtselSoftware;
        if (run.slave)
        {
            // Compares the mean time per conversion by cross-multiplying, without division: 56
            // halves over 2 ranks match 28 over 1, since 28 * 2 equals 56 * 1.
            const Run slaveRun = plan(slave);
            if (slaveRun.sequenceHalves * static_cast<uint64_t>(run.ranks) !=
                run.sequenceHalves * static_cast<uint64_t>(slaveRun.ranks))
                board_.fault("ADC1 and ADC2 convert with different sample times in simultaneous mode");
            run.slaveChannel = slaveRun.channel;
            run.slaveRanks = slaveRun.ranks;
        }
    }
    else if (c.index == 0 && dualMode != 0)
        board_.fault("ADC1 dual mode " + std::to_string(dualMode) + " is not modelled; ADC1 converts alone");
    c.run = run;
    c.reg(kSr) |= kSrStrt;
    if (run.slave)
        converters_[1].reg(kSr) |= kSrStrt;
    if (c.index == 0)
        dma(); // the request line is wired once conversions can raise requests
}

void Adc::stop(Converter& c) { c.run.reset(); }

// Counts half clocks from the start of the run, so rounding to picoseconds does not add up over
// conversions. With two ranks of 28 halves, k = 3 ends at 56 + 28 + 28 = 112 halves.
Picos Adc::endTime(const Run& run, uint64_t k) const
{
    const int r = static_cast<int>(k % static_cast<uint64_t>(run.ranks));
    const uint64_t halves = (k / static_cast<uint64_t>(run.ranks)) * run.sequenceHalves + run.offsetHalves[r] +
                            run.sampleHalves[r] + kConversionHalves;
    return run.start + cyclesToPicos(halves, run.halfClockHz);
}

uint64_t Adc::conversionsDue(const Run& run) const
{
    // A guess from the elapsed time, then exact against the conversion ends.
    const double elapsedHalves = toSeconds(board_.now() - run.start) * static_cast<double>(run.halfClockHz);
    const double perConversion = static_cast<double>(run.sequenceHalves) / run.ranks;
    // The guess may be off through rounding or ranks of unequal length; the two loops then move it
    // until conversion n - 1 has ended and n has not, within done and limit.
    uint64_t n = static_cast<uint64_t>(std::max(0.0, elapsedHalves / perConversion - 1.0));
    n = std::min(std::max(n, run.done), run.limit);
    while (n > run.done && endTime(run, n - 1) > board_.now())
        n--;
    while (n < run.limit && endTime(run, n) <= board_.now())
        n++;
    return n;
}

void Adc::catchUp()
{
    // A call that comes back here while conversions are being served returns at once, so the loop
    // below does not nest or convert an index twice.
    if (catchingUp_)
        return;
    // The front end may throw (a load asked outside its data); the next access must still work.
    struct Busy
    {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(catchingUp_);
    for (;;)
    {
        Converter* next = nullptr;
        Picos nextEnd = Scheduler::kNever;
        for (Converter& c : converters_)
        {
            if (!c.run || c.run->done >= c.run->limit)
                continue;
            const Picos end = endTime(*c.run, c.run->done);
            // Takes the conversion that ended first, so two independent converters advance in
            // order of time; on a tie the first converter wins.
            if (end <= board_.now() && end < nextEnd)
            {
                next = &c;
                nextEnd = end;
            }
        }
        if (!next)
            break;
        Run& run = *next->run;
        // The call to dma() has to stand before the use of dma_, which it fills in.
        const bool served = next->index == 0 && requestsDma() && dma() && dma_->accepting(kDmaChannel);
        // With 5 done and 9 due, done jumps to 8 and index 8 alone is converted. At least one is
        // due here, so done does not move backwards.
        if (!served) // nobody sees the conversions before the last one due
            run.done = conversionsDue(run) - 1;
        // Converting alone, the requests due are served in one go, without comparing end
        // times in between.
        const std::optional<Run>& other = converters_[1 - next->index].run;
        const bool alone = !other || other->done >= other->limit;
        const uint64_t last = served && alone ? conversionsDue(run) : run.done + 1;
        // Unserved, last is done + 1, so the first comparison ends the loop and dma_, which may be
        // null then, is not touched. If the controller stops accepting midway, the outer loop
        // decides afresh.
        do
        {
            convert(*next, run.done);
            run.done++;
            if (served)
                dma_->request(kDmaChannel);
        } while (run.done < last && dma_->accepting(kDmaChannel));
        // stop() destroys the run that the reference above names, so this comes after its last
        // use.
        if (run.done >= run.limit)
            stop(*next);
    }
}

// n counts from 1, the next request: with 10 done, n = 3 asks for the end of index 12. Requests
// past the limit do not come.
Picos Adc::requestTime(uint32_t n) const
{
    if (!requestsDma() || n == 0)
        return Scheduler::kNever;
    const Run& run = *converters_[0].run;
    const uint64_t k = run.done + n - 1;
    return k < run.limit ? endTime(run, k) : Scheduler::kNever;
}

void Adc::convert(Converter& c, uint64_t k)
{
    const Run& run = *c.run;
    const uint64_t ranks = static_cast<uint64_t>(run.ranks);
    const int r = static_cast<int>(k % ranks);
    const double start = run.firstSampleSeconds[r];
    const uint64_t index = k / ranks;

    std::optional<IqSample> iq;
    c.result = code(c, run.channel[r], start, run.sequenceSeconds, index, iq);
    c.reg(kSr) |= kSrEoc;
    Converter& slave = converters_[1];
    // The second converter may have been switched off since the run began; its last result then
    // stays as it is.
    if (run.slave && slave.powered)
    {
        slave.result = code(slave, run.slaveChannel[k % static_cast<uint64_t>(run.slaveRanks)], start, run.sequenceSeconds, index, iq);
        slave.reg(kSr) |= kSrEoc;
    }
}

uint16_t Adc::code(const Converter& c, uint8_t channel, double start, double step, uint64_t index,
                   std::optional<IqSample>& iq)
{
    long value = 0;
    if (channel == 10 || channel == 11)
    {
        const int pin = channel == 10 ? kPinOfChannel10 : kPinOfChannel11;
        // A pin configured as anything but analog converts its digital level, to 0 or 4095, and
        // the front end is not asked.
        if (inputPort_.config(pin) != 0)
            value = inputPort_.level(pin) ? kFullScale : 0; // the pin's own driver or input stage holds it
        else
        {
            // Whichever channel comes first takes the sample and the other reuses it. Channels
            // other than 10 and 11 skip this and start from 0.
            if (!iq)
            {
                iq.emplace();
                inputs_.sample(start, step, index, 1, &*iq);
            }
            value = channel == 10 ? iq->i : iq->q;
        }
    }
    // The offset is held to 4095, so an uncalibrated reading stays within 12 bits.
    if (!c.calibrated)
        value = std::min<long>(value + kUncalibratedOffset, kFullScale);
    // Left alignment turns 0xABC into 0xABC0; full scale becomes 0xFFF0 and still fits 16 bits.
    // Each converter goes by its own alignment bit.
    const bool left = (c.reg(kCr2) & kCr2Align) != 0;
    return static_cast<uint16_t>(left ? value << 4 : value);
}
} // namespace vboard
