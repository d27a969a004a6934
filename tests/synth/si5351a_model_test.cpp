// The chip model as the driver's bus primitives reach it.
#include "bus_lines.h"
#include "si5351/i2c.h"
#include "synth_board.h"
#include "write_printer.h"

using namespace vboard;

namespace
{
// A master read that asks for more (the driver itself only ever reads one byte).
uint8_t readAcked(Board& board)
{
    // Needs SCL low and SDA released on entry, so that the chip alone sets SDA. Each bit is
    // sampled while SCL is high, most significant first.
    uint8_t byte = 0;
    for (int bit = 7; bit >= 0; bit--)
    {
        scl1();
        if (board.gpio('B').level(BusLines::kSda))
            byte |= uint8_t(1u << bit);
        scl0();
    }
    // The master's acknowledge: SDA is low through the ninth clock. SCL must fall before SDA is
    // released, since SDA rising with SCL high would be a STOP.
    sda0();
    scl1();
    scl0();
    sda1();
    return byte;
}

// Clocks out part of a byte, with no acknowledge clock. SDA changes only while SCL is low, and SCL
// is left high after the last bit.
void sendBits(int count, bool level)
{
    for (int i = 0; i < count; i++)
    {
        scl0();
        level ? sda1() : sda0();
        scl1();
    }
}
} // namespace

class ChipModelTest : public SynthTest
{
protected:
    BusLines lines{board};
};

TEST_F(ChipModelTest, PowersUpWithEveryOutputDisabledAndPoweredDown)
{
    const int outputEnable = si5351::kOutputEnable.offset;
    const int clk0 = si5351::ClockControl::reg.offset;
    EXPECT_EQ(chip.reg(outputEnable), 0xFF);
    for (int n = clk0; n < clk0 + si5351::ClockControl::kCount; n++)
        EXPECT_EQ(chip.reg(n), 0x80) << n;
    EXPECT_EQ(chip.reg(si5351::DeviceStatus::reg.offset), 0x60) << "both PLLs not yet reset";
    for (int clk = 0; clk < 3; clk++)
        EXPECT_FALSE(chip.output(clk).enabled);
}

TEST_F(ChipModelTest, AcknowledgesOnlyItsOwnAddress)
{
    struct Case
    {
        uint8_t addressByte;
        bool acked;
    };
    // The address byte is the 7-bit address 0x60 shifted left, with the read flag in bit 0, so
    // 0xC0 and 0xC1 match while a bare 0x60 does not.
    const Case cases[] = {{0xC0, true}, {0xC1, true}, {0xC2, false}, {0x60, false}, {0x40, false}, {0xE0, false}};
    for (const Case& c : cases)
    {
        i2c_start();
        lines.record();
        i2c_write(c.addressByte);
        const std::vector<BusClock> clocks = lines.clocks();
        ASSERT_EQ(clocks.size(), 9u);
        EXPECT_EQ(clocks[8].sda, !c.acked) << std::hex << int(c.addressByte);
        EXPECT_TRUE(clocks[8].stable);
        // An acknowledged read address makes the chip drive SDA with data; reading one byte with a
        // not-acknowledge makes it let go, so the STOP can raise the line.
        if (c.addressByte & 1)
            i2c_read_nack();
        i2c_stop();
    }
}

TEST_F(ChipModelTest, IgnoresWritesToOtherAddressesAndStillAnswersAfterThem)
{
    i2c_start();
    i2c_write(0xC2);
    i2c_write(3);
    i2c_write(0x00);
    i2c_stop();
    EXPECT_EQ(chip.reg(3), 0xFF);
    EXPECT_TRUE(chip.writes().empty());

    si5351_write(3, 0x12);
    EXPECT_EQ(chip.reg(3), 0x12);
}

TEST_F(ChipModelTest, DropsAByteCutShortByStopOrStartKeepsTheCompleteOnes)
{
    i2c_start();
    i2c_write(0xC0);
    i2c_write(16);
    i2c_write(0x8F);
    sendBits(3, true);
    i2c_start(); // a repeated START three bits into the next byte
    i2c_write(0xC0);
    i2c_write(3);
    sendBits(5, false);
    i2c_stop();

    // Register 16 got its whole byte. The three one bits meant for 17 and the five zero bits meant
    // for 3 leave the power-up values in place.
    EXPECT_EQ(chip.reg(16), 0x8F);
    EXPECT_EQ(chip.reg(17), 0x80);
    EXPECT_EQ(chip.reg(3), 0xFF);
    const std::vector<Si5351a::Write> expected = {{16, {0x8F}}};
    EXPECT_EQ(chip.writes(), expected);
}

TEST_F(ChipModelTest, ReadsFromThePointerOnWhileTheMasterAcknowledges)
{
    const uint8_t pattern[] = {0xA5, 0x00, 0xFF, 0x3C, 0x81};
    si5351_write_bulk(42, pattern, sizeof pattern);

    // A write of the register number alone sets the pointer, which outlives the STOP and is where
    // the next read begins.
    i2c_start();
    i2c_write(0xC0);
    i2c_write(42);
    i2c_stop();
    i2c_start();
    i2c_write(0xC1);
    EXPECT_EQ(readAcked(board), 0xA5);
    EXPECT_EQ(readAcked(board), 0x00);
    EXPECT_EQ(readAcked(board), 0xFF);
    EXPECT_EQ(i2c_read_nack(), 0x3C);
    i2c_stop();

    EXPECT_TRUE(board.gpio('B').level(BusLines::kSda)) << "the chip lets go of SDA after the NACK";
    // The read above ended at register 45, so the fifth byte of the pattern is checked on its own.
    EXPECT_EQ(si5351_read(46), 0x81);
    const std::vector<Si5351a::Write> expected = {{42, {0xA5, 0x00, 0xFF, 0x3C, 0x81}}};
    EXPECT_EQ(chip.writes(), expected) << "a pointer alone writes nothing";
}

TEST_F(ChipModelTest, ChangedPllGivesNoOutputUntilReset)
{
    si5351_set_freq(14000000, SI5351_CLK0);
    si5351_clock_enable(SI5351_CLK0, 1);
    EXPECT_TRUE(chip.output(0).enabled);
    EXPECT_EQ(chip.reg(0) & 0x20, 0);
    EXPECT_EQ(chip.reg(177), 0) << "reset bits clear themselves";

    si5351_write(31, chip.reg(31)); // the same value again changes nothing
    EXPECT_TRUE(chip.output(0).enabled);

    // P1 is 128 a + floor(128 b/c) - 512. For 33 + 1/3 that is 3754, or 0x0EAA, so a high byte of
    // 0x0F adds 256 / 128 = 2 to the ratio.
    si5351_write(29, 0x0F); // P1 + 256: PLLA 33 + 1/3 -> 35 + 1/3
    EXPECT_FALSE(chip.output(0).enabled);
    EXPECT_EQ(chip.output(0).hz, 0.0);
    EXPECT_EQ(chip.reg(0) & 0x20, 0x20);

    si5351_write(177, 0x80); // the other PLL
    EXPECT_FALSE(chip.output(0).enabled);
    si5351_write(177, 0x20);
    EXPECT_TRUE(chip.output(0).enabled);
    EXPECT_NEAR(chip.output(0).hz, 27e6 * (35 + 1.0 / 3) / (64 + 2.0 / 7), 1e-3);
}

TEST_F(ChipModelTest, ControlRegisterPowersDownSelectsThePllAndIntegerMode)
{
    si5351_set_freq(120000000, SI5351_CLK0); // PLLA 720 MHz / 6
    si5351_set_freq(14000000, SI5351_CLK1);  // PLLB 900 MHz / (64 + 2/7)
    si5351_clock_enable(SI5351_CLK0, 1);
    EXPECT_NEAR(chip.output(0).hz, 120e6, 1.0);

    // Bit 7 clear keeps the output powered, bit 6 is integer mode and bit 5 picks PLLB: 900 MHz /
    // 6 = 150 MHz.
    si5351_write(16, 0x6F); // MS0 from PLLB
    EXPECT_NEAR(chip.output(0).hz, 150e6, 1.0);

    si5351_write(16, 0x8F); // powered down
    EXPECT_FALSE(chip.output(0).enabled);
    EXPECT_EQ(chip.output(0).hz, 0.0);

    si5351_write(17, 0x6F); // MS1 in integer mode ignores its 2/7
    // P1 already holds floor(128 * 2/7) = 36, and integer mode drops only the remainder kept in P2
    // and P3. The divider is thus 64 + 36/128 = 64.28125, not 64.
    EXPECT_NEAR(chip.output(1).hz, 900e6 / 64.28125, 1e-3);
}

TEST_F(ChipModelTest, DisabledOutputStillReportsWhatItsDividersMake)
{
    si5351_set_freq(14000000, SI5351_CLK0);
    const SynthOutput off = chip.output(0);
    EXPECT_FALSE(off.enabled);
    EXPECT_NEAR(off.hz, 14e6, 1e-3);
}

TEST_F(ChipModelTest, KeepsOnlyTheLatestWritesForEverOnTheBus)
{
    constexpr int kWrites = 3 * Si5351a::kWriteLog;
    for (int i = 0; i < kWrites; i++)
        si5351_write(uint8_t(16 + i % 8), uint8_t(i));
    const std::vector<Si5351a::Write> log = chip.writes();
    ASSERT_EQ(log.size(), Si5351a::kWriteLog);
    for (size_t k = 0; k < log.size(); k++)
    {
        // Entry k of the log is write 2 * kWriteLog + k, as the first two thirds have been pushed
        // out. Register and value are rebuilt with the same wrap to 8 bits as when written.
        const int i = kWrites - int(Si5351a::kWriteLog) + int(k);
        EXPECT_EQ(log[k], (Si5351a::Write{uint8_t(16 + i % 8), {uint8_t(i)}})) << k;
    }
}
