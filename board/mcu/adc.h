#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/adc_inputs.h"
#include "board.h"
#include "dma.h"

namespace vboard
{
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
    static constexpr int kRegisters = 20;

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
