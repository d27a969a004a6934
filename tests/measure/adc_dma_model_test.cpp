// The ADC pair and DMA1 as the firmware's set-up meets them, through the peripheral
// library, against a twin of the front end that predicts every sample.
#include <algorithm>
#include <functional>
#include <string>

#include "mcu/adc.h"
#include "analog/analog_front_end.h"
#include "analog/lumped_loads.h"
#include "mcu/dma.h"
#include "dsp/dsp.h"
#include "bare_board.h"
#include "platform/host/firmware_image.h"
#include "main.h"
#include "stm32f10x.h"
#include "test_synth.h"

using namespace vboard;

namespace
{
constexpr uint32_t kFrequency = 7000000;
constexpr int kBlock = DSP_NSAMPLES;
// PCLK2 of 72 MHz divided by 8. A conversion takes 14 of these clocks, 1.5 to sample and 12.5 to
// convert, so a block of 512 pairs lasts 512 * 14 / 9 MHz = 796 us, within the 1 ms the cases
// below run.
constexpr double kAdcHz = 9e6;
constexpr uint32_t kUntouched = 0xDEADBEEF;

// What a mistake in the pair's set-up would change from the firmware's own.
struct PairSetUp
{
    // The defaults stand for what DSP_Init sets up, so configure({}) leaves its settings alone.
    uint8_t adc1Channel = ADC_Channel_10;
    bool pinsAnalog = true;
    bool calibrate = true;
    bool armAdc2 = true;
    bool softwareTrigger = true;
    bool enableDma = true;
    uint32_t peripheralAddress = ADC1_BASE + 0x4C; // ADC1 DR
};

// The empty loop ends because each status read costs simulated bus time, which brings the flag's
// change nearer.
void waitWhile(FlagStatus (*busy)(ADC_TypeDef*), ADC_TypeDef* adc)
{
    while (busy(adc))
    {
    }
}

// The firmware's set-up (DSP_Init), then the mistake made on top of it; the block is
// the firmware's, filled with a mark no conversion gives.
void configure(const PairSetUp& s)
{
    MAIN_StartTick();
    DSP_Init();
    // Replaces the first and only rank, with the firmware's shortest sample time kept, so that the
    // 14-clock rhythm twinSample counts on still holds.
    if (s.adc1Channel != ADC_Channel_10)
        ADC_RegularChannelConfig(ADC1, s.adc1Channel, 1, ADC_SampleTime_1Cycles5);
    if (!s.pinsAnalog)
    {
        GPIO_InitTypeDef gpio;
        GPIO_StructInit(&gpio);
        gpio.GPIO_Pin = GPIO_Pin_0 | GPIO_Pin_1;
        gpio.GPIO_Mode = GPIO_Mode_IN_FLOATING;
        GPIO_Init(GPIOC, &gpio);
    }
    if (!s.calibrate) // a calibration reset not followed by the calibration
        for (ADC_TypeDef* a : {ADC1, ADC2})
        {
            ADC_ResetCalibration(a);
            waitWhile(ADC_GetResetCalibrationStatus, a);
        }
    // ADC2 then ignores the start it would take from ADC1, and its half of each word stays zero.
    if (!s.armAdc2)
        ADC_ExternalTrigConvCmd(ADC2, DISABLE);
    if (!s.softwareTrigger)
        ADC1->CR2 = ADC1->CR2 & ~ADC_ExternalTrigConv_None; // timer 1's first compare
    if (!s.enableDma || s.peripheralAddress != ADC1_BASE + 0x4C)
    {
        // The channel's address register may be written only while the channel is off, so it is
        // stopped first and enabled again only if the case wants DMA.
        DMA_Cmd(DMA1_Channel1, DISABLE);
        DMA1_Channel1->CPAR = s.peripheralAddress;
        if (s.enableDma)
            DMA_Cmd(DMA1_Channel1, ENABLE);
    }
    // Filled last, before any start, so that a word the DMA wrote can be told from one it left
    // alone.
    std::fill(adcBuf, adcBuf + DSP_NSAMPLES, kUntouched);
}

// A bare board, not the rig: the front end samples a test synthesizer a twin predicts.
class AdcDmaModel : public ::testing::Test
{
protected:
    AdcDmaModel()
        : board(qorax_host::withFirmware()), frontEnd(synth, &load), twin(synth, &load),
          dma(board.add<Dma>()), adc(board.add<Adc>(frontEnd))
    {
        synth.tune(kFrequency);
    }

    // Starts the pair, returns the start instant.
    Picos start()
    {
        ADC_SoftwareStartConvCmd(ADC1, ENABLE);
        // Read after the start command has returned: the predicted sample instants and the block's
        // length are counted from here.
        return board.now();
    }

    // What the front end gives at the k-th sample instant after `t0`.
    IqSample twinSample(Picos t0, int k)
    {
        IqSample s;
        // The value is taken at the end of the 1.5-clock sampling time, and samples follow 14
        // clocks apart: k = 0 falls 1.5 / 9 MHz = 0.17 us after the start, k = 1 at 15.5 / 9 MHz =
        // 1.72 us.
        twin.sample(toSeconds(t0) + (14.0 * k + 1.5) / kAdcHz, s.i, s.q);
        return s;
    }

    QuietBoard board;
    TestSynth synth;
    Resistor load{100.0};
    AnalogFrontEnd frontEnd;
    // Built on the same synthesizer and load as frontEnd, but a separate object: predictions do
    // not pass through the one the converter samples, and setLoad on that one leaves this one as
    // it was.
    AnalogFrontEnd twin;
    Dma& dma;
    Adc& adc;
};

TEST_F(AdcDmaModel, BlockHoldsBothChannelsSampledTogetherAt642857PerSecond)
{
    configure({});
    const Picos t0 = start();
    while (DMA_GetFlagStatus(DMA1_FLAG_TC1) == RESET)
    {
    }
    // Polling the flag waits exactly for the 512th conversion pair.
    EXPECT_EQ(board.now(), t0 + cyclesToPicos(kBlock * 14, 9000000));
    EXPECT_NEAR(kBlock / toSeconds(board.now() - t0), 642857.14, 0.01);
    // Zero also shows that the channel is not circular, as a circular one would have reloaded its
    // count of 512.
    EXPECT_EQ(DMA1_Channel1->CNDTR, 0u);

    for (int k = 0; k < kBlock; k++)
    {
        const IqSample s = twinSample(t0, k);
        // In dual mode ADC1's data register carries both results, ADC1 low and ADC2 high: i =
        // 0x123 and q = 0x456 make 0x04560123.
        ASSERT_EQ(adcBuf[k], (uint32_t{s.q} << 16) | s.i) << "word " << k;
    }
    EXPECT_TRUE(board.faults().empty()) << board.faults().front();
}

// Whether conversions still end: EOC set again after DR was read (with no DMA reading it).
bool stillConverting(Board& board)
{
    // Reading DR clears EOC, so a flag found set afterwards belongs to a later conversion.
    const uint32_t dr = ADC1->DR;
    (void)dr;
    // 10 us is 90 ADC clocks, room for six conversions of 14 clocks.
    board.runFor(micros(10));
    return (ADC1->SR & 2u) != 0;
}

TEST_F(AdcDmaModel, ContinuousConversionsStopWithContOrAdonNotWithTheTrigger)
{
    PairSetUp s;
    // With DMA on, its own reads of DR would clear EOC and stillConverting could not tell running
    // from stopped.
    s.enableDma = false;
    configure(s);
    start();
    ADC_SoftwareStartConvCmd(ADC1, DISABLE);
    EXPECT_TRUE(stillConverting(board)) << "EXTTRIG only gates new starts";
    ADC1->CR2 = ADC1->CR2 & ~2u; // CONT
    // 2 us is 18 ADC clocks, more than the 14 of one conversion; without this wait its end could
    // set EOC after the read of DR.
    board.runFor(micros(2));     // the conversion under way ends
    EXPECT_FALSE(stillConverting(board));

    ADC1->CR2 = ADC1->CR2 | 2u;
    start();
    EXPECT_TRUE(stillConverting(board));
    // No wait follows, unlike after CONT: clearing ADON must also drop the conversion under way,
    // or its end would set EOC within the 10 us.
    ADC_Cmd(ADC1, DISABLE);
    EXPECT_FALSE(stillConverting(board));
}

// A load asked outside its data (an .s1p file's range) throws out of the sampling.
class LoadWithoutData : public Load
{
public:
    std::complex<double> impedance(double) const override { throw LoadError("no data at this frequency"); }
    std::string describe() const override { return "no data"; }
};

TEST_F(AdcDmaModel, ConversionsGoOnAfterALoadError)
{
    configure({});
    const LoadWithoutData broken;
    frontEnd.setLoad(&broken);
    start();
    // The exception leaves runFor part way through the run. Nothing starts the pair again below,
    // so the complete block proves that the conversions carried on by themselves.
    EXPECT_THROW(board.runFor(millis(1)), LoadError);
    frontEnd.setLoad(&load);
    board.runFor(millis(1));
    EXPECT_EQ(DMA_GetFlagStatus(DMA1_FLAG_TC1), SET);
}

// What a block holds after 1 ms when the set-up has a mistake.
enum class Half
{
    Signal,
    SignalPlusOffset,
    Zero,
};

struct SetUpCase
{
    const char* name;
    // Applied to a default PairSetUp, so that each case differs from the firmware's set-up by what
    // it changes here.
    std::function<void(PairSetUp&)> mistake;
    // Whether the DMA writes the block; if false, the whole block must keep its mark and the two
    // halves below are not compared.
    bool transfers;
    Half low;  // ADC1, channel I
    Half high; // ADC2, channel Q
    // Part of the text of the one fault expected, or null when the board must report none.
    const char* fault;
};

const SetUpCase kSetUpCases[] = {
    {"Correct", [](PairSetUp&) {}, true, Half::Signal, Half::Signal, nullptr},
    {"Adc1OnAnUnconnectedInput", [](PairSetUp& s) { s.adc1Channel = 5; }, true, Half::Zero, Half::Signal, nullptr},
    {"PinsLeftAsDigitalInputs", [](PairSetUp& s) { s.pinsAnalog = false; }, true, Half::Zero, Half::Zero, nullptr},
    {"NotCalibrated", [](PairSetUp& s) { s.calibrate = false; }, true, Half::SignalPlusOffset,
     Half::SignalPlusOffset, nullptr},
    {"Adc2NotArmedForTheMastersStart", [](PairSetUp& s) { s.armAdc2 = false; }, true, Half::Signal, Half::Zero,
     nullptr},
    {"TriggerLeftOnATimer", [](PairSetUp& s) { s.softwareTrigger = false; }, false, Half::Zero, Half::Zero,
     nullptr},
    {"DmaChannelNotEnabled", [](PairSetUp& s) { s.enableDma = false; }, false, Half::Zero, Half::Zero, nullptr},
    {"PeripheralAddressNobodyAnswers", [](PairSetUp& s) { s.peripheralAddress = 0x40013C00; }, false, Half::Zero,
     Half::Zero, "transfer error"},
};

// GoogleTest finds this through the type's namespace and prints the case's name in place of its
// raw bytes.
void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

class AdcDmaSetUp : public AdcDmaModel, public ::testing::WithParamInterface<SetUpCase>
{
};

uint16_t expected(Half h, uint16_t signal)
{
    switch (h)
    {
    case Half::Signal:
        return signal;
    case Half::SignalPlusOffset:
        return static_cast<uint16_t>(signal + Adc::kUncalibratedOffset);
    default:
        return 0;
    }
}

TEST_P(AdcDmaSetUp, BlockShowsWhatTheChipWouldGive)
{
    const SetUpCase& c = GetParam();
    PairSetUp s;
    c.mistake(s);
    configure(s);
    const Picos t0 = start();
    // Longer than the 796 us of a block, so a working set-up has finished it and a missing flag is
    // not just a late one.
    board.runFor(millis(1));

    // The low four bits belong to channel 1: global, transfer complete, half transfer and transfer
    // error.
    const uint32_t flags = DMA1->ISR & 0xF;
    if (!c.transfers)
    {
        EXPECT_EQ(flags & DMA1_FLAG_TC1, 0u);
        // ASSERT ends the test at the first wrong word, where EXPECT could report hundreds.
        for (int k = 0; k < DSP_NSAMPLES; ++k)
            ASSERT_EQ(adcBuf[k], kUntouched) << "word " << k;
    }
    else
    {
        // Equality, not a mask test: it also demands that the transfer error flag is clear.
        EXPECT_EQ(flags, DMA1_FLAG_GL1 | DMA1_FLAG_TC1 | DMA1_FLAG_HT1);
        for (int k = 0; k < kBlock; k++)
        {
            const IqSample sig = twinSample(t0, k);
            ASSERT_EQ(adcBuf[k] & 0xFFFF, expected(c.low, sig.i)) << "word " << k;
            ASSERT_EQ(adcBuf[k] >> 16, expected(c.high, sig.q)) << "word " << k;
        }
    }
    if (c.fault)
    {
        const std::vector<std::string> faults = board.takeFaults();
        // One fault and not one per conversion, since the first failed transfer disables the
        // channel and later requests are not served.
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
        EXPECT_EQ(flags & DMA1_FLAG_TE1, DMA1_FLAG_TE1);
        EXPECT_EQ(DMA1_Channel1->CCR & 1u, 0u) << "a transfer error disables the channel";
    }
    else
        EXPECT_TRUE(board.faults().empty()) << board.faults().front();
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Mistakes, AdcDmaSetUp, ::testing::ValuesIn(kSetUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdcDmaModel, CalibrationBitsClearAfterTheirAdcClockCounts)
{
    // Sets the 9 MHz that the clock counts below are converted with; DSP_Init is not called here.
    // ADC2 is left without a clock or a calibration, which the last check of the pair relies on.
    RCC_ADCCLKConfig(RCC_PCLK2_Div8);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);
    ADC_Cmd(ADC1, ENABLE);

    struct Step
    {
        void (*begin)(ADC_TypeDef*);
        FlagStatus (*busy)(ADC_TypeDef*);
        uint32_t clocks;
    };
    // The reset comes first, as it would undo a calibration done before it.
    const Step steps[] = {{ADC_ResetCalibration, ADC_GetResetCalibrationStatus, Adc::kResetCalibrationClocks},
                          {ADC_StartCalibration, ADC_GetCalibrationStatus, Adc::kCalibrationClocks}};
    for (const Step& step : steps)
    {
        step.begin(ADC1);
        const Picos begun = board.now();
        // A status read costs a bus access, so look one clock early.
        board.advanceTo(begun + cyclesToPicos(step.clocks - 1, 9000000));
        EXPECT_EQ(step.busy(ADC1), SET);
        // Counted from begun, not from now, so the time spent on the first status read does not
        // shift the second look.
        board.advanceTo(begun + cyclesToPicos(step.clocks, 9000000));
        EXPECT_EQ(step.busy(ADC1), RESET);
    }
    EXPECT_TRUE(adc.calibrated(1));
    EXPECT_FALSE(adc.calibrated(2));

    // Resetting the calibration undoes it.
    ADC_ResetCalibration(ADC1);
    board.advanceTo(board.now() + cyclesToPicos(Adc::kResetCalibrationClocks, 9000000));
    EXPECT_FALSE(adc.calibrated(1));
}

struct MisuseCase
{
    const char* name;
    // Runs on the fixture's fresh board with no set-up before it, so each action must switch on
    // the clocks it needs, and the cases about a stopped clock rely on it being off.
    std::function<void()> act;
    const char* fault;
};

const MisuseCase kMisuses[] = {
    {"AdcRegistersWithTheClockOff", [] { ADC_Cmd(ADC1, ENABLE); }, "ADC1 clock is off"},
    {"DmaRegistersWithTheClockOff", [] { DMA_DeInit(DMA1_Channel1); }, "DMA1 clock is off"},
    {"AdcClockAbove14MHz",
     [] {
         RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);
         // Writes the whole register: the software start becomes the trigger and all other bits,
         // ADON among them, are cleared, so the converter is turned on afterwards.
         ADC1->CR2 = ADC_ExternalTrigConv_None;
         ADC_Cmd(ADC1, ENABLE);
         ADC_SoftwareStartConvCmd(ADC1, ENABLE); // the prescaler still divides by 2: 36 MHz
     },
     "above 14 MHz"},
    {"StartWhileOff",
     [] {
         RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);
         // Leaves ADON clear, so the start below meets a converter that has its clock and trigger
         // but is off.
         ADC1->CR2 = ADC_ExternalTrigConv_None;
         ADC_SoftwareStartConvCmd(ADC1, ENABLE);
     },
     "converter is off"},
    {"CalibrationWhileOff",
     [] {
         RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC2, ENABLE);
         ADC_StartCalibration(ADC2);
     },
     "converter is off"},
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class AdcDmaMisuse : public AdcDmaModel, public ::testing::WithParamInterface<MisuseCase>
{
};

TEST_P(AdcDmaMisuse, IsReported)
{
    GetParam().act();
    const std::vector<std::string> faults = board.takeFaults();
    ASSERT_FALSE(faults.empty());
    // Only the first fault is matched; a misuse may lead to more after it.
    EXPECT_NE(faults[0].find(GetParam().fault), std::string::npos) << faults[0];
}

INSTANTIATE_TEST_SUITE_P(Faults, AdcDmaMisuse, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
