#include "bus_lines.h"
#include "firmware_board.h"
#include "si5351/i2c.h"
#include "tick.h"

using namespace vboard;

// The bus with its pull-up resistors and no device on it.
class BareBusTest : public FirmwareBoardTest
{
protected:
    void SetUp() override
    {
        board.gpio('B').setPull(BusLines::kSda, Pull::Up);
        board.gpio('B').setPull(BusLines::kScl, Pull::Up);
        startTick();
        i2c_init();
    }

    BusLines lines{board};
};

TEST_F(BareBusTest, InitLeavesBothLinesHighAsOpenDrainOutputs)
{
    GpioPort& b = board.gpio('B');
    EXPECT_TRUE(b.level(BusLines::kSda));
    EXPECT_TRUE(b.level(BusLines::kScl));
    // Open drain, 50 MHz: the lines are only ever pulled low.
    EXPECT_EQ(b.config(BusLines::kSda), 0x7u);
    EXPECT_EQ(b.config(BusLines::kScl), 0x7u);
}

TEST_F(BareBusTest, WriteSendsTheBitsMsbFirstThenReleasesSdaForTheNinthClock)
{
    i2c_start();
    lines.record();
    i2c_write(0xC0);

    const std::vector<BusClock> clocks = lines.clocks();
    ASSERT_EQ(clocks.size(), 9u);
    const bool expected[9] = {1, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
    {
        EXPECT_EQ(clocks[i].sda, expected[i]) << "clock " << i + 1;
        EXPECT_TRUE(clocks[i].stable) << "clock " << i + 1;
    }
    EXPECT_GE(lines.shortestHold(), micros(2));
    EXPECT_FALSE(board.gpio('B').level(BusLines::kScl)) << "the clock is left low for the next byte";
}

TEST_F(BareBusTest, StartAndStopChangeSdaWhileSclIsHigh)
{
    lines.record();
    i2c_start();
    i2c_stop();
    const std::vector<BusClock> clocks = lines.clocks();
    // START: SDA falls during the first SCL-high period; STOP: it rises during the second.
    ASSERT_EQ(clocks.size(), 2u);
    EXPECT_FALSE(clocks[0].stable);
    EXPECT_FALSE(clocks[1].stable);
    EXPECT_GE(lines.shortestHold(), micros(2));
    EXPECT_TRUE(board.gpio('B').level(BusLines::kSda));
    EXPECT_TRUE(board.gpio('B').level(BusLines::kScl));
}

TEST_F(BareBusTest, ReadWithNoDeviceAnswersAllOnes)
{
    i2c_start();
    i2c_write(0xC1);
    lines.record();
    EXPECT_EQ(i2c_read_nack(), 0xFF);
    i2c_stop();
    // Eight data clocks, the NACK clock, then the STOP.
    const std::vector<BusClock> clocks = lines.clocks();
    ASSERT_EQ(clocks.size(), 10u);
    EXPECT_TRUE(clocks[8].sda && clocks[8].stable) << "not acknowledged";
    EXPECT_GE(lines.shortestHold(), micros(2));
}
