/*
 * Checks the synthesizer driver through what reaches the chip model: logged write transactions,
 * register contents, or the output they would give. The fixture has already initialised the driver
 * and emptied the log, so a log read here holds just what the test itself sent. Expected blocks
 * are spelled out byte by byte, which pins the order of the writes as well as the arithmetic.
 */
#include <vector>

#include "synth_board.h"
#include "write_printer.h"

using namespace vboard;
using Bytes = std::vector<uint8_t>;

TEST_F(SynthTest, InitWritesCrystalLoadSpreadSpectrumAndFanoutOnly)
{
    si5351_init();
    const std::vector<Si5351a::Write> expected = {{183, {0x80}}, {149, {0x00}}, {187, {0x00}}};
    EXPECT_EQ(chip.writes(), expected);
}

TEST_F(SynthTest, SettingAnOutputWritesPllResetMultisynthAndControl)
{
    // PLL 33 + 1/3 of 27 MHz: the fixed 900 MHz.
    const Bytes pll900MHz = {0x00, 0x03, 0x00, 0x0E, 0xAA, 0x00, 0x00, 0x02};
    struct Case
    {
        const char* what;
        uint32_t hz;
        si5351_clock clk;
        // Both blocks encode a ratio a + b/c as P3 (low 16 bits), P1 (18 bits), the top nibbles of
        // P3 and P2, then P2 (low 16 bits). For 33 + 1/3: P1 = 128 * 33 + 42 - 512 = 0x0EAA, P2 =
        // 128 - 3 * 42 = 2, P3 = 3.
        Bytes pll;
        Bytes ms;
        uint8_t control;
    };
    const Case cases[] = {
        // MS0 64 + 2/7.
        {"14 MHz", 14000000, SI5351_CLK0, pll900MHz, {0x00, 0x07, 0x00, 0x1E, 0x24, 0x00, 0x00, 0x04}, 0x0F},
        // PLL 26 + 2/3 (720 MHz), multisynth integer 6.
        {"120 MHz", 120000000, SI5351_CLK0, {0x00, 0x03, 0x00, 0x0B, 0x55, 0x00, 0x00, 0x01},
         {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 0x4F},
        // PLL 22 + 26/27 (620 MHz), multisynth divide by 4.
        {"155 MHz", 155000000, SI5351_CLK0, {0x00, 0x1B, 0x00, 0x09, 0x7B, 0x00, 0x00, 0x07},
         {0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x4F},
        // Set as 7812 Hz: MS0 900 + 25/434 with R = 128.
        {"5000 Hz", 5000, SI5351_CLK0, pll900MHz, {0x01, 0xB2, 0x71, 0xC0, 0x07, 0x00, 0x00, 0xA2}, 0x0F},
        // Set as 160 MHz: PLL 23 + 19/27 (640 MHz), divide by 4.
        {"200 MHz", 200000000, SI5351_CLK0, {0x00, 0x1B, 0x00, 0x09, 0xDA, 0x00, 0x00, 0x02},
         {0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x4F},
        // The multisynth fractions are the last continued-fraction convergents of
        // 900 MHz / f with 20-bit terms: 32 + 111904/934003 and 13 + 58291/116899.
        {"LO of 14 MHz", 28020090, SI5351_CLK1, pll900MHz, {0x40, 0x73, 0x00, 0x0E, 0x0F, 0xE4, 0xC9, 0x43}, 0x2F},
        {"LO of 100 MHz", 66673363, SI5351_CLK1, pll900MHz, {0xC8, 0xA3, 0x00, 0x04, 0xBF, 0x11, 0x79, 0x63}, 0x2F},
    };
    for (const Case& c : cases)
    {
        chip.clearWrites();
        si5351_set_freq(c.hz, c.clk);
        const bool clk0 = c.clk == SI5351_CLK0;
        // CLK0 runs from PLLA (block at 26, reset bit 0x20) and CLK1 from PLLB (block at 34, reset
        // bit 0x80), so tuning one leaves the other's PLL alone. The reset has to follow the PLL
        // block, since a changed PLL gives no output until then.
        const std::vector<Si5351a::Write> expected = {
            {uint8_t(clk0 ? 26 : 34), c.pll},
            {177, {uint8_t(clk0 ? 0x20 : 0x80)}},
            {uint8_t(clk0 ? 42 : 50), c.ms},
            {uint8_t(clk0 ? 16 : 17), {c.control}},
        };
        EXPECT_EQ(chip.writes(), expected) << c.what;
    }
}

TEST_F(SynthTest, OutputsBeyondClk1AreNeverWritten)
{
    for (int clk = SI5351_CLK2; clk <= SI5351_CLK7; clk++)
        si5351_set_freq(14000000, static_cast<si5351_clock>(clk));
    EXPECT_TRUE(chip.writes().empty());
}

TEST_F(SynthTest, EnableChangesOnlyItsOutputsBitAndOnlyOneEnables)
{
    struct Case
    {
        si5351_clock clk;
        uint8_t enable;
        uint8_t before;
        uint8_t after;
    };
    // Register 3 is active low: enabling CLK1 clears bit 1 (0x5A to 0x58), disabling CLK0 sets bit
    // 0 (0x5A to 0x5B). The mixed starting values show that neighbouring bits survive.
    const Case cases[] = {
        {SI5351_CLK1, 1, 0x5A, 0x58}, {SI5351_CLK0, 1, 0xFF, 0xFE}, {SI5351_CLK0, 0, 0x5A, 0x5B},
        {SI5351_CLK0, 2, 0x5A, 0x5B}, {SI5351_CLK1, 255, 0x00, 0x02}, {SI5351_CLK7, 1, 0xFF, 0x7F},
    };
    for (const Case& c : cases)
    {
        si5351_write(3, c.before);
        si5351_clock_enable(c.clk, c.enable);
        EXPECT_EQ(chip.reg(3), c.after) << "CLK" << c.clk << " enable " << int(c.enable);
    }
}

TEST_F(SynthTest, EnableTwoSwitchesARunningOutputOff)
{
    si5351_set_freq(14000000, SI5351_CLK0);
    si5351_clock_enable(SI5351_CLK0, 1);
    EXPECT_TRUE(chip.output(0).enabled);
    si5351_clock_enable(SI5351_CLK0, 2);
    EXPECT_FALSE(chip.output(0).enabled);
}

TEST_F(SynthTest, BandEdgesChooseTheRDividerAndTheMultisynthMode)
{
    struct Case
    {
        uint32_t hz;
        int rdiv;
        double integerRatio; // 0: fractional multisynth
    };
    // R is the smallest power of two that lifts the frequency to 1 MHz, at most 128: 15625 * 64 is
    // exactly 1 MHz, while 15624 * 64 falls short and takes 128. The integer ratios begin at 900
    // MHz / 8 and 900 MHz / 6.
    const Case cases[] = {
        {1, 7, 0},           {7812, 7, 0},        {15624, 7, 0},      {15625, 6, 0},      {31249, 6, 0},
        {31250, 5, 0},       {62499, 5, 0},       {62500, 4, 0},      {124999, 4, 0},     {125000, 3, 0},
        {249999, 3, 0},      {250000, 2, 0},      {499999, 2, 0},     {500000, 1, 0},     {999999, 1, 0},
        {1000000, 0, 0},     {112499999, 0, 0},   {112500000, 0, 6},  {149999999, 0, 6},  {150000000, 0, 4},
        {160000000, 0, 4},   {4294967295u, 0, 4},
    };
    for (const Case& c : cases)
    {
        si5351_set_freq(c.hz, SI5351_CLK0);
        EXPECT_EQ((chip.reg(44) >> 4) & 7, c.rdiv) << c.hz;
        EXPECT_EQ((chip.reg(16) & 0x40) != 0, c.integerRatio != 0) << c.hz;
        if (c.integerRatio != 0)
        {
            EXPECT_EQ(chip.multisynthRatio(0), c.integerRatio) << c.hz;
        }
    }
}
