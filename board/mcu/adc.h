#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "core/adc_inputs.h"
#include "core/registers.h"
#include "board.h"
#include "dma.h"

namespace vboard
{
// ADC1's and ADC2's registers.
namespace adc
{
struct Sr
{
    static constexpr Field AWD{"AWD", 0}, EOC{"EOC", 1}, JEOC{"JEOC", 2}, JSTRT{"JSTRT", 3}, STRT{"STRT", 4};
    static constexpr Register reg{0x00, "SR", bitsOf({AWD, EOC, JEOC, JSTRT, STRT})};
};
struct Cr1
{
    static constexpr Field AWDCH{"AWDCH", 0, 5}, EOCIE{"EOCIE", 5}, AWDIE{"AWDIE", 6}, JEOCIE{"JEOCIE", 7},
        SCAN{"SCAN", 8}, AWDSGL{"AWDSGL", 9}, JAUTO{"JAUTO", 10}, DISCEN{"DISCEN", 11}, JDISCEN{"JDISCEN", 12},
        DISCNUM{"DISCNUM", 13, 3}, DUALMOD{"DUALMOD", 16, 4}, JAWDEN{"JAWDEN", 22}, AWDEN{"AWDEN", 23};
    static constexpr Register reg{0x04, "CR1",
                                  bitsOf({AWDCH, EOCIE, AWDIE, JEOCIE, SCAN, AWDSGL, JAUTO, DISCEN, JDISCEN, DISCNUM,
                                          DUALMOD, JAWDEN, AWDEN})};
    static constexpr uint32_t kRegularSimultaneous = 6; // DUALMOD
};
struct Cr2
{
    static constexpr Field ADON{"ADON", 0}, CONT{"CONT", 1}, CAL{"CAL", 2}, RSTCAL{"RSTCAL", 3}, DMA{"DMA", 8},
        ALIGN{"ALIGN", 11}, JEXTSEL{"JEXTSEL", 12, 3}, JEXTTRIG{"JEXTTRIG", 15}, EXTSEL{"EXTSEL", 17, 3},
        EXTTRIG{"EXTTRIG", 20}, JSWSTART{"JSWSTART", 21}, SWSTART{"SWSTART", 22}, TSVREFE{"TSVREFE", 23};
    static constexpr Register reg{0x08, "CR2",
                                  bitsOf({ADON, CONT, CAL, RSTCAL, DMA, ALIGN, JEXTSEL, JEXTTRIG, EXTSEL, EXTTRIG,
                                          JSWSTART, SWSTART, TSVREFE})};
    static constexpr uint32_t kSoftwareTrigger = 7; // EXTSEL: SWSTART starts the conversions
};
// Three bits of sample time a channel: SMPR1 channels 10-17, SMPR2 channels 0-9.
struct Smpr
{
    static constexpr Field of(unsigned channel) { return {"SMP", 3 * (channel < 10 ? channel : channel - 10), 3}; }
};
constexpr Register kSmpr1{0x0C, "SMPR1", Field{"SMP10-17", 0, 8 * 3}.mask()};
constexpr Register kSmpr2{0x10, "SMPR2", Field{"SMP0-9", 0, 10 * 3}.mask()};
constexpr Field kJoffset{"JOFFSET", 0, 12};
constexpr Field kThreshold{"HT/LT", 0, 12};
constexpr Register kHtr{0x24, "HTR", kThreshold.mask()};
// The regular sequence: five bits a rank, ranks 1-6 in SQR3, 7-12 in SQR2, 13-16 and the
// length L in SQR1.
struct Sqr1
{
    static constexpr Field SQ13_16{"SQ13-16", 0, 4 * 5}, L{"L", 20, 4};
    static constexpr Register reg{0x2C, "SQR1", bitsOf({SQ13_16, L})};
};
struct Sqr
{
    static constexpr Field of(int rank) { return {"SQ", 5 * static_cast<unsigned>(rank % 6), 5}; } // from rank 0
};
constexpr Register kSqr2{0x30, "SQR2", Field{"SQ7-12", 0, 6 * 5}.mask()};
constexpr Register kSqr3{0x34, "SQR3", Field{"SQ1-6", 0, 6 * 5}.mask()};
struct Jsqr
{
    static constexpr Field JSQ{"JSQ1-4", 0, 4 * 5}, JL{"JL", 20, 2};
    static constexpr Register reg{0x38, "JSQR", bitsOf({JSQ, JL})};
};
struct Dr
{
    static constexpr Field DATA{"DATA", 0, 16}, ADC2DATA{"ADC2DATA", 16, 16};
    static constexpr Register reg{0x4C, "DR", 0}; // read only
};
// Every register in offset order, a word each: the writable bits of each.
constexpr Register kTable[] = {
    Sr::reg,
    Cr1::reg,
    Cr2::reg,
    kSmpr1,
    kSmpr2,
    {0x14, "JOFR1", kJoffset.mask()},
    {0x18, "JOFR2", kJoffset.mask()},
    {0x1C, "JOFR3", kJoffset.mask()},
    {0x20, "JOFR4", kJoffset.mask()},
    kHtr,
    {0x28, "LTR", kThreshold.mask()},
    Sqr1::reg,
    kSqr2,
    kSqr3,
    Jsqr::reg,
    {0x3C, "JDR1", 0},
    {0x40, "JDR2", 0},
    {0x44, "JDR3", 0},
    {0x48, "JDR4", 0},
    Dr::reg,
};
constexpr uint32_t kFirstInjectedData = 0x3C; // JDR1
}  // namespace adc

// ADC1 and ADC2, the pair that samples the two IF channels: input 10 is pin PC0, wired
// to channel I of the AdcInputs, input 11 is PC1, channel Q; every other input reads 0.
//
// Registers SR, CR1, CR2, SMPR1/2, JOFR1..4, HTR, LTR, SQR1..3, JSQR, JDR1..4 and DR of
// each converter. ADON powers a converter up; rewriting ADON = 1 with no other change,
// or SWSTART with EXTTRIG set and EXTSEL = 111, starts conversions. RSTCAL and CAL clear
// themselves after kResetCalibrationClocks and kCalibrationClocks of the ADC clock
// (board.rcc().adcClockHz()); they need the converter on. The regular sequence (SQR1's
// L, the ranks in SQR1..3, all ranks with SCAN, rank 1 without) repeats with CONT until
// CONT or ADON is cleared; clearing EXTTRIG only stops further triggers, as on the chip.
// Each conversion takes its channel's sample time (SMPR) plus 12.5 clocks and samples at
// the end of the sample time; EOC is set and DR (right or left aligned) updated.
//
// Dual regular simultaneous mode (ADC1 DUALMOD = 0110): a start of ADC1 also converts
// ADC2, at the same instants, if ADC2 is on with EXTTRIG set and EXTSEL = 111; ADC1's DR
// then carries ADC2's result in bits 31..16. With ADC1's DMA bit set, every conversion
// raises a request on DMA1 channel 1 (the Dma on the board), which reads ADC1's DR.
//
// Set-up mistakes give what the chip would: a converter not calibrated reads
// kUncalibratedOffset counts high; a pin not in analog mode reads its digital level as
// 0 or 4095; with ADC2 not armed its half of the word stays at its last value. A
// register access with the converter's clock off, a start while it is off and an ADC
// clock above 14 MHz are faults. Not modelled (faults): injected conversions, the
// analog watchdog and conversion interrupts, dual modes other than regular simultaneous.
//
// Conversions are computed lazily: when a register of either converter or of the DMA
// is accessed, or when a DMA block ends, in time order; the samples nobody can see (no
// DMA request served and DR overwritten) are not computed.
class Adc : public Device, public DmaRequester
{
public:
    static constexpr uint32_t kAdc1Base = 0x40012400;
    static constexpr uint32_t kAdc2Base = 0x40012800;
    static constexpr int kDmaChannel = 1;
    static constexpr uint32_t kCalibrationClocks = 83;
    static constexpr uint32_t kResetCalibrationClocks = 4;
    static constexpr int kUncalibratedOffset = 24;
    static constexpr uint32_t kMaxClockHz = 14000000;

    Adc(Board& board, AdcInputs& inputs);
    ~Adc() override;

    // Converter 1 or 2.
    bool calibrated(int adc) const { return converters_[adc - 1].calibrated; }

    void catchUp() override;
    // Conversions whose inputs are sampled in one call and whose words go to RAM together.
    static constexpr std::size_t kBlock = 256;
    Picos requestTime(uint32_t n) const override;

private:
    static constexpr int kRegisters = static_cast<int>(std::size(adc::kTable));

    // One conversion sequence being worked through, timed in half ADC clocks.
    struct Run
    {
        Picos start = 0;
        uint64_t halfClockHz = 0;
        int ranks = 1;
        std::array<uint8_t, 16> channel{};
        std::array<uint32_t, 16> sampleHalves{};
        std::array<uint64_t, 16> offsetHalves{}; // from the sequence start to the rank's start
        uint64_t sequenceHalves = 0;
        std::array<double, 16> firstSampleSeconds{}; // each rank's first sampling instant
        double sequenceSeconds = 0.0;
        uint64_t limit = 0; // conversions in the run
        uint64_t done = 0;
        bool slave = false; // ADC2 converts along (dual regular simultaneous)
        std::array<uint8_t, 16> slaveChannel{};
        int slaveRanks = 1;
    };

    struct Converter
    {
        uint32_t& reg(uint32_t offset) { return regs[offset / 4]; }
        uint32_t reg(uint32_t offset) const { return regs[offset / 4]; }
        void reset();

        int index = 0; // 0 for ADC1
        std::array<uint32_t, kRegisters> regs{};
        uint16_t result = 0;
        bool powered = false;
        bool calibrated = false;
        Scheduler::EventId calibrationEvent = 0;
        std::optional<Run> run;
    };

    uint32_t readAdc1(uint32_t offset, unsigned) { return readRegister(converters_[0], offset); }
    void writeAdc1(uint32_t offset, uint32_t value, unsigned) { writeRegister(converters_[0], offset, value); }
    uint32_t readAdc2(uint32_t offset, unsigned) { return readRegister(converters_[1], offset); }
    void writeAdc2(uint32_t offset, uint32_t value, unsigned) { writeRegister(converters_[1], offset, value); }
    uint32_t readRegister(Converter& c, uint32_t offset);
    void writeRegister(Converter& c, uint32_t offset, uint32_t value);
    void writeControl2(Converter& c, uint32_t value);
    void calibrate(Converter& c, uint32_t bit, uint32_t clocks);
    void start(Converter& c);
    void stop(Converter& c);
    Run plan(const Converter& c) const;
    void convert(Converter& c, uint64_t k);
    void convert(Converter& c, uint64_t k, const IqSample& iq);
    uint64_t convertBlock(Converter& c, uint64_t last);
    bool readsInputs(const Run& run, uint64_t k) const;
    bool readsInput(uint8_t channel) const;
    uint16_t code(const Converter& c, uint8_t channel, const IqSample& iq) const;
    uint32_t dataRegister(Converter& c);
    uint32_t word(const Converter& master, const IqSample& iq) const;
    Picos endTime(const Run& run, uint64_t k) const;
    uint64_t conversionsDue(const Run& run) const;
    bool requestsDma() const;
    Dma* dma();
    void dmaTimingChanged();
    bool clocked(const Converter& c) const;
    const char* name(const Converter& c) const { return c.index == 0 ? "ADC1" : "ADC2"; }

    Board& board_;
    AdcInputs& inputs_;
    GpioPort& inputPort_; // PC0 and PC1
    std::array<Converter, 2> converters_{};
    BusWindow<Adc, &Adc::readAdc1, &Adc::writeAdc1> adc1Window_{*this};
    BusWindow<Adc, &Adc::readAdc2, &Adc::writeAdc2> adc2Window_{*this};
    Dma* dma_ = nullptr;
    bool catchingUp_ = false;
};
} // namespace vboard
