#include "bsp/bsp.h"
#include "firmware_board.h"
#include "tick.h"

using namespace vboard;

// Not the rig: the test drives the pins the instrument's chips are wired to.
class PinsTest : public FirmwareBoardTest
{
protected:
    void SetUp() override
    {
        startTick();
        BSP_Init();
    }
};

TEST_F(PinsTest, InputOfAMultiPinRowIsHighWhenAnyPinIsHigh)
{
    static const int kDataPins[] = {0, 1, 8, 9, 10, 14, 15};
    GpioPort& d = board.gpio('D');
    int owner;
    // Alternate-function outputs idle high; hold every line low from outside, then
    // release them one at a time.
    for (int pin : kDataPins)
        d.drive(pin, Drive::Low, &owner);
    EXPECT_EQ(BSP_In(BSP_LCD_DATA1), 0u);
    for (int pin : kDataPins)
    {
        d.drive(pin, Drive::Released, &owner);
        EXPECT_EQ(BSP_In(BSP_LCD_DATA1), 1u) << "pin " << pin;
        d.drive(pin, Drive::Low, &owner);
    }
}

TEST_F(PinsTest, OutputsDriveOnlyTheirRowsPins)
{
    GpioPort& a = board.gpio('A');
    BSP_Out_1(BSP_LCD_TSCK);
    BSP_Out_1(BSP_LCD_TSS);
    EXPECT_TRUE(a.level(5));
    EXPECT_TRUE(a.level(4));
    BSP_Out_0(BSP_LCD_TSCK);
    EXPECT_FALSE(a.level(5));
    EXPECT_TRUE(a.level(4));
}

TEST_F(PinsTest, PulledUpInputsReadHighUndriven)
{
    EXPECT_EQ(BSP_In(BSP_LCD_TIRQ), 1u);
    int pen;
    board.gpio('B').drive(6, Drive::Low, &pen);
    EXPECT_EQ(BSP_In(BSP_LCD_TIRQ), 0u);
}

TEST_F(PinsTest, MemoryBusRegistersHoldTheDisplayTiming)
{
    EXPECT_EQ(board.fsmc().bcr1(), 0x5011u);
    EXPECT_EQ(board.fsmc().btr1(), 0xF2800u);
    EXPECT_EQ(board.fsmc().bwtr1(), 0x50200u);
}

// The counter reloads every millisecond; a delay may start anywhere in its period.
const Picos kStartPhases[] = {0, micros(1), micros(500), millis(1) - micros(1)};

// A wait reads the counter's reload and its start, then counts: at most one turn late.
constexpr Picos kOverrun = Board::kBusAccessTime + 2 * Board::kCounterPollTime;

TEST_F(PinsTest, DelaysLastTheirTimeWhereverTheCounterStands)
{
    struct Case
    {
        void (*delay)(uint32_t);
        uint32_t amount;
        Picos asked;
    };
    const Case cases[] = {
        {BSP_DelayUs, 0, 0},           {BSP_DelayUs, 1, micros(1)},       {BSP_DelayUs, 2, micros(2)},
        {BSP_DelayUs, 5, micros(5)},   {BSP_DelayUs, 500, micros(500)},   {BSP_DelayUs, 2500, micros(2500)},
        {BSP_DelayMs, 0, 0},           {BSP_DelayMs, 1, millis(1)},       {BSP_DelayMs, 100, millis(100)},
    };
    const Picos period = millis(1);
    for (const Case& c : cases)
        for (Picos phase : kStartPhases)
        {
            board.runFor(period - board.now() % period + phase);
            const Picos before = board.now();
            c.delay(c.amount);
            const Picos took = board.now() - before;
            EXPECT_GE(took, c.asked) << c.amount << " from " << phase;
            EXPECT_LE(took, c.asked + kOverrun) << c.amount << " from " << phase;
        }
}

TEST_F(PinsTest, AnInterruptDuringADelayTakesPartOfItsTimeNotMore)
{
    // The tick's handler comes half-way through a 1 ms delay and runs for a while.
    Picos handlerTime = 0;
    board.interrupts().setHandler([&](int) { board.cpuCost(handlerTime); });
    for (Picos length : {micros(10), micros(300), micros(450)})
    {
        handlerTime = length;
        board.runFor(millis(1) - board.now() % millis(1) + micros(500));
        const Picos before = board.now();
        BSP_DelayMs(1);
        const Picos took = board.now() - before;
        EXPECT_GE(took, millis(1)) << length;
        EXPECT_LE(took, millis(1) + kOverrun) << length;
    }
}
