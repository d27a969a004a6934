/*
 * Simulates the two converters by working out conversions when someone looks, not by an event for
 * each one. start() freezes the channel sequence and its timing into a run, endTime() gives the
 * end of a conversion of that run, and catchUp() carries out those that have ended by now,
 * earliest first, before a register is read or written. Results go to the data register and, while
 * the DMA accepts them, raise its requests; requestTime() and dmaTimingChanged() serve to tell the
 * DMA when requests come. In simultaneous mode ADC2 has no run of its own and converts along with
 * ADC1's.
 */
#include "adc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vboard
{
using namespace adc;

namespace
{
constexpr uint32_t kCr2SelfClearing = bitsOf({Cr2::CAL, Cr2::RSTCAL, Cr2::SWSTART, Cr2::JSWSTART});
constexpr unsigned kLeftAlignShift = 16 - 12; // a 12-bit result at the top of the half-word

constexpr uint64_t kContinuous = ~uint64_t{0};
// Counting in half clocks keeps the times whole: a 1.5-clock sample and its 12.5-clock conversion
// are 3 + 25 = 28 halves, or 14 clocks.
constexpr uint32_t kConversionHalves = 25; // 12.5 clocks

// Sample times of the SMP codes, in half clocks: 1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5.
constexpr std::array<uint32_t, 8> kSampleHalves = {3, 15, 27, 57, 83, 111, 143, 479};

constexpr int kPinOfChannel10 = 0; // PC0, channel I
constexpr int kPinOfChannel11 = 1; // PC1, channel Q
constexpr uint16_t kFullScale = 4095;
} // namespace

void Adc::Converter::reset()
{
    regs.fill(0);
    reg(kHtr.offset) = kThreshold.mask(); // the watchdog's high threshold at the top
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
        // What ended before the reset is still converted, and offered to the DMA, with the old
        // settings.
        catchUp();
        Converter& c = converters_[clock == Clock::Adc1 ? 0 : 1];
        // Left pending, it would later change CR2 and the calibrated state of the reset converter.
        board_.scheduler().cancel(c.calibrationEvent);
        c.reset();
        dmaTimingChanged();
    });
}

Adc::~Adc()
{
    for (Converter& c : converters_)
        board_.scheduler().cancel(c.calibrationEvent);
    board_.bus().unmap(adc1Window_);
    board_.bus().unmap(adc2Window_);
}

Dma* Adc::dma()
{
    if (!dma_)
    {
        // Looked up on first need and again until found, so the DMA may join the board after the
        // converters.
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

bool Adc::requestsDma() const
{
    const Converter& master = converters_[0];
    return master.run && (master.reg(Cr2::reg.offset) & Cr2::DMA.mask());
}

// ---- registers --------------------------------------------------------------------------

uint32_t Adc::readRegister(Converter& c, uint32_t offset)
{
    if (!clocked(c))
        return 0;
    catchUp();
    if (offset == Dr::reg.offset)
        return dataRegister(c);
    if (offset >= kFirstInjectedData && offset < Dr::reg.offset)
        return 0;
    return offset < kRegisters * 4 ? c.reg(offset) : 0;
}

uint32_t Adc::dataRegister(Converter& c)
{
    c.reg(Sr::reg.offset) &= ~Sr::EOC.mask();
    const bool dual = c.index == 0 && Cr1::DUALMOD.in(c.reg(Cr1::reg.offset)) == Cr1::kRegularSimultaneous;
    return Dr::DATA.of(c.result) | (dual ? Dr::ADC2DATA.of(converters_[1].result) : 0u);
}

void Adc::writeRegister(Converter& c, uint32_t offset, uint32_t value)
{
    if (!clocked(c) || offset >= kRegisters * 4)
        return;
    // Conversions that ended before this write must use the settings from before it.
    catchUp();
    switch (offset)
    {
    case Sr::reg.offset: // bits are cleared by writing 0
        // Written 1s keep a bit and written 0s clear it; a write can set none. A value with just
        // EOC at 0 clears EOC alone.
        c.reg(Sr::reg.offset) &= value | ~Sr::reg.bits;
        return;
    case Cr1::reg.offset:
        if (value & bitsOf({Cr1::EOCIE, Cr1::AWDIE, Cr1::JEOCIE, Cr1::JAWDEN, Cr1::AWDEN}))
            board_.fault(std::string(name(c)) + ": conversion interrupts and the analog watchdog are not modelled");
        c.reg(Cr1::reg.offset) = value & Cr1::reg.bits;
        return;
    case Cr2::reg.offset:
        writeControl2(c, value);
        return;
    default:
        // Reserved bits are dropped. A run under way keeps the sequence and sample times copied by
        // plan(); new ones count from the next start.
        c.reg(offset) = value & kTable[offset / 4].bits;
        return;
    }
}

void Adc::writeControl2(Converter& c, uint32_t value)
{
    const uint32_t old = c.reg(Cr2::reg.offset);
    value &= Cr2::reg.bits;
    // The self-clearing bits stay set until the hardware is done with them.
    c.reg(Cr2::reg.offset) = (value & ~kCr2SelfClearing) | (old & (Cr2::CAL.mask() | Cr2::RSTCAL.mask()));

    // Switching ADON on only powers the converter. A later write starts a run if it repeats the
    // stored bits exactly and sets no self-clearing one; adding ALIGN to it, for example, stores
    // ALIGN and starts nothing.
    if (!(old & Cr2::ADON.mask()) && (value & Cr2::ADON.mask()))
        c.powered = true;
    else if ((old & Cr2::ADON.mask()) && !(value & Cr2::ADON.mask()))
    {
        c.powered = false;
        board_.scheduler().cancel(c.calibrationEvent);
        c.reg(Cr2::reg.offset) &= ~(Cr2::CAL.mask() | Cr2::RSTCAL.mask());
        stop(c);
    }
    else if ((old & Cr2::ADON.mask()) && value == (old & ~kCr2SelfClearing))
        start(c); // ADON written again alone

    if ((value & Cr2::RSTCAL.mask()) && !(old & Cr2::RSTCAL.mask()))
        calibrate(c, Cr2::RSTCAL.mask(), kResetCalibrationClocks);
    if ((value & Cr2::CAL.mask()) && !(old & Cr2::CAL.mask()))
        calibrate(c, Cr2::CAL.mask(), kCalibrationClocks);
    if (value & Cr2::JSWSTART.mask())
        board_.fault(std::string(name(c)) + ": injected conversions are not modelled");
    if ((value & Cr2::SWSTART.mask()) && (value & Cr2::EXTTRIG.mask()) && Cr2::EXTSEL.in(value) == Cr2::kSoftwareTrigger)
        start(c);

    // At 57 conversions done, a continuous run gets the limit 58; min() keeps a limit that is
    // nearer already.
    if ((old & Cr2::CONT.mask()) && !(value & Cr2::CONT.mask()) && c.run)
        c.run->limit = std::min(c.run->limit, c.run->done + 1); // the conversion under way ends the run
    if (c.index == 0)
        dmaTimingChanged();
}

void Adc::calibrate(Converter& c, uint32_t bit, uint32_t clocks)
{
    if (!c.powered)
    {
        board_.fault(std::string(name(c)) + ": calibration started while the converter is off");
        return;
    }
    // The bit reads as set until the event clears it. The end of CAL marks the converter
    // calibrated; the end of RSTCAL marks it uncalibrated.
    c.reg(Cr2::reg.offset) |= bit;
    const Picos duration = cyclesToPicos(clocks, board_.rcc().adcClockHz());
    c.calibrationEvent = board_.scheduler().after(duration, [this, &c, bit] {
        c.reg(Cr2::reg.offset) &= ~bit;
        c.calibrated = bit == Cr2::CAL.mask();
    });
}

// ---- conversion runs --------------------------------------------------------------------

Adc::Run Adc::plan(const Converter& c) const
{
    Run run;
    const bool scan = (c.reg(Cr1::reg.offset) & Cr1::SCAN.mask()) != 0;
    run.ranks = scan ? static_cast<int>(Sqr1::L.in(c.reg(Sqr1::reg.offset))) + 1 : 1;
    for (int r = 0; r < run.ranks; r++)
    {
        const uint32_t sqr = r < 6 ? c.reg(kSqr3.offset) : r < 12 ? c.reg(kSqr2.offset) : c.reg(Sqr1::reg.offset);
        const uint8_t ch = static_cast<uint8_t>(Sqr::of(r).in(sqr));
        uint32_t smp = 0; // channels above 17 do not exist; they convert nothing at the shortest time
        if (ch >= 10 && ch <= 17)
            smp = Smpr::of(ch).in(c.reg(kSmpr1.offset));
        else if (ch < 10)
            smp = Smpr::of(ch).in(c.reg(kSmpr2.offset));
        run.channel[r] = ch;
        run.sampleHalves[r] = kSampleHalves[smp];
        // Ranks sampling for 1.5 and 7.5 clocks take 3 + 25 = 28 and 15 + 25 = 40 halves: their
        // offsets are 0 and 28, and the sequence lasts 68.
        run.offsetHalves[r] = run.sequenceHalves;
        run.sequenceHalves += run.sampleHalves[r] + kConversionHalves;
    }
    run.limit = (c.reg(Cr2::reg.offset) & Cr2::CONT.mask()) ? kContinuous : static_cast<uint64_t>(run.ranks);
    return run;
}

void Adc::start(Converter& c)
{
    c.reg(Cr2::reg.offset) &= ~Cr2::SWSTART.mask();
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
    // The input is taken at the end of the sample time: for ranks of 1.5 and 7.5 clocks, 3 and 28
    // + 15 = 43 half clocks after the start, then every 68.
    for (int r = 0; r < run.ranks; r++)
        run.firstSampleSeconds[r] =
            toSeconds(run.start) + static_cast<double>(run.offsetHalves[r] + run.sampleHalves[r]) / halfClockHz;
    run.sequenceSeconds = static_cast<double>(run.sequenceHalves) / halfClockHz;
    const uint32_t dualMode = Cr1::DUALMOD.in(c.reg(Cr1::reg.offset));
    if (c.index == 0 && dualMode == Cr1::kRegularSimultaneous)
    {
        const Converter& slave = converters_[1];
        const uint32_t cr2 = slave.reg(Cr2::reg.offset);
        run.slave = slave.powered && !slave.run && (cr2 & Cr2::EXTTRIG.mask()) && Cr2::EXTSEL.in(cr2) == Cr2::kSoftwareTrigger;
        if (run.slave)
        {
            const Run slaveRun = plan(slave);
            // Compares the mean time per conversion by cross-multiplying, free of rounding: 28
            // halves for 1 rank match 56 for 2, as 28 * 2 = 56 * 1.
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
    c.reg(Sr::reg.offset) |= Sr::STRT.mask();
    if (run.slave)
        converters_[1].reg(Sr::reg.offset) |= Sr::STRT.mask();
    if (c.index == 0)
        dma(); // the request line is wired once conversions can raise requests
}

void Adc::stop(Converter& c) { c.run.reset(); }

// The end of conversion k, counted from 0 over the whole run. With 2 ranks of 28 and 40 halves, k
// = 3 is rank 1 of the second sequence: 68 + 28 + 15 + 25 = 136 halves. Working from the start
// each time keeps rounding from adding up.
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
    // The guess is low by about one, and the loops settle it. At 28 halves per conversion and 90
    // elapsed it is 90 / 28 - 1, cut to 2; conversion 2 ended at 84 and conversion 3 ends at 112,
    // so 3 are due.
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
    // An input or DMA call made from the loop below may touch a register and come back here; the
    // outer pass goes on with the work.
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
            // The strict comparison lets ADC1 go first when both end at the same instant.
            if (end <= board_.now() && end < nextEnd)
            {
                next = &c;
                nextEnd = end;
            }
        }
        if (!next)
            break;
        Run& run = *next->run;
        const bool served = next->index == 0 && requestsDma() && dma() && dma_->accepting(kDmaChannel);
        // With 40 due, done becomes 39 and conversion 39 alone is worked out. At least one is due
        // here, so this does not fall below the old count.
        if (!served) // nobody sees the conversions before the last one due
            run.done = conversionsDue(run) - 1;
        // Converting alone, the requests due are served in one go, without comparing end
        // times in between.
        const std::optional<Run>& other = converters_[1 - next->index].run;
        const bool alone = !other || other->done >= other->limit;
        // While both converters run, one conversion is done at a time, so that the next pass can
        // again pick the earlier end.
        const uint64_t last = served && alone ? conversionsDue(run) : run.done + 1;
        // convertBlock() gives 0 when it has converted nothing. The loop then does at least one
        // conversion; unserved, last is done + 1, so it stops before it looks at dma_, which may
        // be null.
        if (!served || !alone || convertBlock(*next, last) == 0)
            do
            {
                convert(*next, run.done);
                run.done++;
                if (served)
                    dma_->request(kDmaChannel);
            } while (run.done < last && dma_->accepting(kDmaChannel));
        if (run.done >= run.limit)
            stop(*next);
    }
}

Picos Adc::requestTime(uint32_t n) const
{
    if (!requestsDma() || n == 0)
        return Scheduler::kNever;
    const Run& run = *converters_[0].run;
    // n counts from 1 for the next request: with 5 done, n = 3 asks for the end of conversion 7.
    const uint64_t k = run.done + n - 1;
    return k < run.limit ? endTime(run, k) : Scheduler::kNever;
}

void Adc::convert(Converter& c, uint64_t k)
{
    const Run& run = *c.run;
    const uint64_t ranks = static_cast<uint64_t>(run.ranks);
    IqSample iq{};
    // When no channel of this conversion reads an analog pin, the front end is not asked at all,
    // and iq stays 0.
    if (readsInputs(run, k))
        inputs_.sample(run.firstSampleSeconds[k % ranks], run.sequenceSeconds, k / ranks, 1, &iq);
    convert(c, k, iq);
}

void Adc::convert(Converter& c, uint64_t k, const IqSample& iq)
{
    const Run& run = *c.run;
    c.result = code(c, run.channel[k % static_cast<uint64_t>(run.ranks)], iq);
    c.reg(Sr::reg.offset) |= Sr::EOC.mask();
    // ADC2 gets the same sample pair as ADC1, since both take their input at one instant. Its
    // power is checked again because it may be switched off during the run.
    Converter& slave = converters_[1];
    if (run.slave && slave.powered)
    {
        slave.result = code(slave, run.slaveChannel[k % static_cast<uint64_t>(run.slaveRanks)], iq);
        slave.reg(Sr::reg.offset) |= Sr::EOC.mask();
    }
}

uint64_t Adc::convertBlock(Converter& c, uint64_t last)
{
    // A capture is one rank on each converter, evenly spaced: its instants are one series.
    Run& run = *c.run;
    // Several ranks need not sample at even steps; catchUp() then converts one by one.
    if (run.ranks != 1 || (run.slave && run.slaveRanks != 1))
        return 0;
    const uint64_t first = run.done;
    const bool sampled = readsInputs(run, first);
    std::array<IqSample, kBlock> iq{};
    std::array<uint32_t, kBlock> words{};
    while (run.done < last)
    {
        // Never a sample the DMA would not take: the noise's sequence stays that of one by one.
        const uint32_t room = dma_->blockRoom(kDmaChannel, kAdc1Base + Dr::reg.offset);
        const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>({last - run.done, room, kBlock}));
        if (count == 0)
            break;
        if (sampled)
            inputs_.sample(run.firstSampleSeconds[0], run.sequenceSeconds, run.done, count, iq.data());
        for (std::size_t j = 0; j + 1 < count; j++)
            words[j] = word(c, iq[j]);
        // The last conversion leaves the registers as one by one would.
        convert(c, run.done + count - 1, iq[count - 1]);
        words[count - 1] = dataRegister(c);
        run.done += count;
        dma_->requestBlock(kDmaChannel, words.data(), count);
    }
    return run.done - first;
}

uint32_t Adc::word(const Converter& master, const IqSample& iq) const
{
    // One rank each: what convert() and a read of DR give, without touching the registers.
    const Run& run = *master.run;
    const Converter& slave = converters_[1];
    const bool dual = Cr1::DUALMOD.in(master.reg(Cr1::reg.offset)) == Cr1::kRegularSimultaneous;
    const uint16_t second = run.slave && slave.powered ? code(slave, run.slaveChannel[0], iq) : slave.result;
    return Dr::DATA.of(code(master, run.channel[0], iq)) | (dual ? Dr::ADC2DATA.of(second) : 0u);
}

// Config 0 is the pin's analog mode; in another mode code() uses the pin's level and needs no
// sample.
bool Adc::readsInput(uint8_t channel) const
{
    return (channel == 10 && inputPort_.config(kPinOfChannel10) == 0) ||
           (channel == 11 && inputPort_.config(kPinOfChannel11) == 0);
}

bool Adc::readsInputs(const Run& run, uint64_t k) const
{
    return readsInput(run.channel[k % static_cast<uint64_t>(run.ranks)]) ||
           (run.slave && converters_[1].powered &&
            readsInput(run.slaveChannel[k % static_cast<uint64_t>(run.slaveRanks)]));
}

uint16_t Adc::code(const Converter& c, uint8_t channel, const IqSample& iq) const
{
    long value = 0;
    if (channel == 10 || channel == 11)
    {
        const int pin = channel == 10 ? kPinOfChannel10 : kPinOfChannel11;
        if (inputPort_.config(pin) != 0)
            value = inputPort_.level(pin) ? kFullScale : 0; // the pin's own driver or input stage holds it
        else
            value = channel == 10 ? iq.i : iq.q;
    }
    // The offset stands for the missing calibration; the sum is held at full scale so that it
    // cannot grow past 12 bits.
    if (!c.calibrated)
        value = std::min<long>(value + kUncalibratedOffset, kFullScale);
    const bool left = (c.reg(Cr2::reg.offset) & Cr2::ALIGN.mask()) != 0;
    // Left-aligned, 4095 becomes 4095 * 16 = 65520, which still fits the half-word.
    return static_cast<uint16_t>(left ? value << kLeftAlignShift : value);
}
} // namespace vboard
