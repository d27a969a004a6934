#include <gtest/gtest.h>

#include "bare_board.h"
#include "stm32f10x.h"

using namespace vboard;

// Start-up code selects the PLL and waits until the switch status shows it.
TEST(RccTest, SwitchStatusFollowsTheClockSwitch)
{
    BareBoard board;
    for (uint32_t sw : {0u, 1u, 2u})
    {
        RCC->CFGR = (RCC->CFGR & ~3u) | sw;
        EXPECT_EQ((RCC->CFGR >> 2) & 3u, sw);
    }
}

TEST(RccTest, AdcPrescalerSetsTheAdcClock)
{
    BareBoard board;
    RCC->CFGR = 3u << 14;
    EXPECT_EQ(board.rcc().adcClockHz(), 72000000u / 8);
}
