/*
 * Exercises the interrupt controller model in two ways: on a board that records the exception
 * numbers it takes, and on a bare board with a handler supplied by the test. The tests cover
 * masking, tick rate, lines that stay high and nesting by priority. Device interrupts are numbered
 * from 16 upwards, and the tick is exception 15.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recording_board.h"
#include "main.h"
#include "stm32f10x.h"

using namespace vboard;

namespace
{
// Not the rig: its exception entries are the firmware's.
class InterruptsTest : public ::testing::Test
{
protected:
    RecordingBoard board;
};
} // namespace

TEST_F(InterruptsTest, MaskedInterruptRunsRightAfterTheCriticalSection)
{
    MAIN_StartTick();
    __disable_irq();
    // Three tick periods pass while masked, but pending is a flag and not a count, so a single
    // entry is left to take.
    board.runFor(millis(3));
    EXPECT_TRUE(board.calls().empty());
    __enable_irq();
    EXPECT_EQ(board.calls(), std::vector<int>{15}) << "one pending tick, taken at the unmasking";
}

TEST_F(InterruptsTest, TickArrivesEveryMillisecond)
{
    MAIN_StartTick();
    // The extra microsecond keeps the tenth tick clear of the end of the run.
    board.runFor(millis(10) + micros(1));
    EXPECT_EQ(board.calls().size(), 10u);
}

TEST(InterruptLineTest, LineNeedsItsEnableAndIsTakenAgainWhileStillHigh)
{
    BareBoard board;
    int taken = 0;
    board.interrupts().setHandler([&](int number) {
        EXPECT_EQ(number, 16 + USART3_IRQn);
        // The handler serves one request per entry; the line falls after the third.
        if (++taken == 3)
            board.interrupts().setLine(USART3_IRQn, false);
    });
    board.interrupts().setLine(USART3_IRQn, true);
    board.runFor(micros(10));
    EXPECT_EQ(taken, 0) << "not enabled in the NVIC";

    board.cpuWrite(0xE000E400 + USART3_IRQn, 0x50, 1);
    // This register enables interrupts 32 to 63, hence the subtraction. The line is already high,
    // so the write alone leads to all three entries, with no runFor in between.
    board.cpuWrite(0xE000E104, 1u << (USART3_IRQn - 32), 4);
    EXPECT_EQ(taken, 3);
    board.runFor(micros(10));
    EXPECT_EQ(taken, 3);
}

TEST(InterruptPriorityTest, HigherPriorityPreemptsAndLowerWaits)
{
    std::vector<std::string> order;
    BareBoard board;
    InterruptController& ic = board.interrupts();
    ic.setHandler([&](int number) {
        order.push_back("enter " + std::to_string(number));
        if (number == 15)
        {
            // While the tick handler runs, the serial line rises: it pre-empts.
            ic.setLine(USART3_IRQn, true);
            board.cpuCost(nanos(100));
        }
        else
            ic.setLine(USART3_IRQn, false);
        order.push_back("leave " + std::to_string(number));
    });
    board.cpuWrite(0xE000ED20, 0xF0u << 24, 4);     // SysTick priority 15
    board.cpuWrite(0xE000E400 + USART3_IRQn, 0x50, 1); // USART3 priority 5
    board.cpuWrite(0xE000E104, 1u << (USART3_IRQn - 32), 4);
    ic.pend(15);
    ic.dispatch();
    // 55 is 16 + 39 for USART3. A lower number is more urgent, so priority 5 nests inside 15.
    const std::vector<std::string> expected = {"enter 15", "enter 55", "leave 55", "leave 15"};
    EXPECT_EQ(order, expected);
}
