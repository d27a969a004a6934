#include "bsp/bsp.h"
#include "firmware_board.h"

using namespace vboard;

class PinsTest : public FirmwareBoardTest
{
protected:
    void SetUp() override { BSP_Init(); }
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

TEST_F(PinsTest, DelaysTakeTheTimeTheyProduce)
{
    struct Case
    {
        void (*delay)(uint32_t);
        uint32_t amount;
        Picos expected;
    };
    const Case cases[] = {
        {BSP_DelayUs, 0, 0}, {BSP_DelayUs, 2, micros(2)}, {BSP_DelayUs, 500, micros(500)},
        {BSP_DelayMs, 0, 0}, {BSP_DelayMs, 10, millis(10)},
    };
    for (const Case& c : cases)
    {
        const Picos before = board.now();
        c.delay(c.amount);
        EXPECT_EQ(board.now() - before, c.expected) << c.amount;
    }
}
