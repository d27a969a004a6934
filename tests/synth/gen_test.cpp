#include "bsp/bsp.h"
#include "bus_lines.h"
#include "main.h"
#include "si5351/gen.h"
#include "synth_board.h"
#include "write_printer.h"

using namespace vboard;

using GenTest = SynthTest;

TEST_F(GenTest, LastFrequencyIs14MHzBeforeAnySetting) { EXPECT_EQ(GEN_GetLastFreq(), 14000000u); }

TEST_F(GenTest, SetsTheTestSignalThenItsLocalOscillatorThenEnablesBoth)
{
    struct Case
    {
        uint32_t f;
        uint32_t lo; // twice f + IF, a third of that above 55 MHz
    };
    const Case cases[] = {{14000000, 28020090}, {55000000, 110020090}, {55000001, 36673364}, {100000000, 66673363}};
    for (const Case& c : cases)
    {
        si5351_write(3, 0xFF);
        chip.clearWrites();
        si5351_set_freq(c.f, SI5351_CLK0);
        si5351_set_freq(c.lo, SI5351_CLK1);
        std::vector<Si5351a::Write> expected = chip.writes();
        expected.push_back({3, {0xFE}});
        expected.push_back({3, {0xFC}});
        si5351_write(3, 0xFF);

        chip.clearWrites();
        GEN_SetMeasurementFreq(c.f);
        EXPECT_EQ(chip.writes(), expected) << c.f;
        EXPECT_TRUE(chip.output(0).enabled && chip.output(1).enabled);
        EXPECT_EQ(GEN_GetLastFreq(), c.f);
    }
}

TEST_F(GenTest, ZeroSwitchesBothOutputsOffAndKeepsTheLastFrequency)
{
    GEN_SetMeasurementFreq(7000000);
    chip.clearWrites();
    GEN_SetMeasurementFreq(0);

    EXPECT_FALSE(chip.output(0).enabled);
    EXPECT_FALSE(chip.output(1).enabled);
    EXPECT_EQ(GEN_GetLastFreq(), 7000000u);
    const std::vector<Si5351a::Write> expected = {{3, {0xFD}}, {3, {0xFF}}};
    EXPECT_EQ(chip.writes(), expected) << "nothing but the output enables";
}

TEST_F(GenTest, ReturnsSevenMillisecondsAfterTheLastRegisterWrite)
{
    // Retunes that end at many places in a millisecond: the tick boundaries come at
    // different distances after the write each time.
    BusLines lines(board);
    for (int retune = 0; retune < 40; retune++)
    {
        BSP_DelayUs(1 + 97 * retune % 1000);
        lines.record();
        GEN_SetMeasurementFreq(7000000 + 1000 * retune);
        // The write is taken at the STOP's last line change.
        const Picos settled = board.now() - lines.lastChange();
        EXPECT_GE(settled, millis(7)) << "retune " << retune;
        EXPECT_LE(settled, millis(7) + micros(3)) << "retune " << retune;
    }
}

TEST_F(GenTest, ARetuneHoldsEachOfItsLineChangesForTwoMicroseconds)
{
    // A transaction is a START and a STOP (4 and 3 line changes), 28 changes per byte
    // written with its acknowledge, 19 per byte read with its not-acknowledge. A retune
    // writes two outputs (PLL block, PLL reset, multisynth block, control: 10, 3, 10 and
    // 3 bytes) and twice reads and rewrites the output enables (2, then 1 and one read,
    // then 3 bytes).
    constexpr int kOutput = 4 * 7 + 28 * (10 + 3 + 10 + 3);
    constexpr int kEnable = 3 * 7 + 28 * (2 + 1 + 3) + 19;
    constexpr int kChanges = 2 * kOutput + 2 * kEnable;
    // A change is one port write, then the wait reads the counter's reload and start and
    // may count one turn past its end.
    constexpr Picos kLongest = micros(2) + 2 * Board::kBusAccessTime + 2 * Board::kCounterPollTime;

    BusLines lines(board);
    lines.record();
    const Picos start = board.now();
    GEN_SetMeasurementFreq(7000000);
    const Picos onTheBus = lines.lastChange() - start;
    EXPECT_GE(onTheBus, (kChanges - 1) * micros(2));
    EXPECT_LE(onTheBus, kChanges * kLongest);
}
