/*
 * Covers the runtime support under the firmware: the millisecond tick with Sleep, the heap break
 * behind _sbrk_r, and the _write_r hook that sends text to the debugger's trace. The tick tests
 * start the tick themselves or boot the firmware; the others call the hooks directly.
 */
#include <cerrno>
#include <cstring>
#include <sys/types.h>

#include "rig.h"
#include "main.h"
#include "stm32f10x.h"

extern "C" {
extern char __heap_start__[], __heap_end__[];
ssize_t _write_r(struct _reent*, int, const void*, size_t);
void* _sbrk_r(struct _reent*, ptrdiff_t);
}

using namespace vboard;


using TickTest = DriverRigTest;

TEST_F(TickTest, SleepZeroReturnsAtOnce)
{
    MAIN_StartTick();
    const Picos before = board.now();
    Sleep(0);
    EXPECT_LT(board.now() - before, micros(1));
}

TEST_F(TickTest, SleepOneEndsAtTheNextTickBoundary)
{
    MAIN_StartTick();
    board.runFor(micros(300));
    // Sleep counts tick boundaries, not elapsed time: called 300 us into a period, it returns
    // after about 700 us.
    Sleep(1);
    EXPECT_EQ(_msCounter, 1u);
    EXPECT_LE(board.now(), millis(1) + micros(1));
}

TEST_F(TickTest, SleepCountsAcrossTheCounterWrap)
{
    // Five ticks from here wrap to 3. Comparing the counter with a precomputed end value would
    // return at once, which the elapsed-time check below would catch.
    _msCounter = 0xFFFFFFFEu;
    MAIN_StartTick();
    Sleep(5);
    EXPECT_EQ(_msCounter, 3u);
    EXPECT_EQ(board.now() / kPicosPerMilli, 5u);
}

TEST_F(TickTest, TickRunsAtTheLowestPriorityFromMain)
{
    // Boot far enough for the tick to start and the start-up pause to pass.
    board.boot();
    board.runFor(millis(250));
    EXPECT_EQ(SCB->SHP[11], 0xF0);
    // The counter reloads every LOAD + 1 cycles: 72000 at 72 MHz is 1 ms.
    EXPECT_EQ(SysTick->LOAD, 71999u);
    EXPECT_NEAR(static_cast<double>(_msCounter), 250.0, 1.0) << toSeconds(board.now());
}

using HeapTest = DriverRigTest;

TEST_F(HeapTest, RequestEndingExactlyAtTheHeapEndSucceedsOneMoreFails)
{
    const ptrdiff_t size = __heap_end__ - __heap_start__;
    ASSERT_EQ(size, 0x4000);
    void* first = _sbrk_r(nullptr, 100);
    EXPECT_EQ(first, __heap_start__);

    errno = 0;
    // With 100 of 16384 bytes taken, 16285 is one too many. The refusal must leave the break where
    // it was, or the exact fit of 16284 below would fail.
    EXPECT_EQ(_sbrk_r(nullptr, size - 100 + 1), reinterpret_cast<void*>(-1));
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(_sbrk_r(nullptr, size - 100), __heap_start__ + 100);
    EXPECT_EQ(_sbrk_r(nullptr, 1), reinterpret_cast<void*>(-1));
    EXPECT_EQ(_sbrk_r(nullptr, 0), __heap_end__);
}

using TraceTest = DriverRigTest;

TEST_F(TraceTest, WriteWithoutDebuggerDiscardsAndReturnsTheLength)
{
    const Picos before = board.now();
    // The full length is reported even though the text is dropped, because a short count would
    // look like a write error to the C library.
    EXPECT_EQ(_write_r(nullptr, 1, "hello", 5), 5);
    EXPECT_EQ(board.debug().trace(), "");
    EXPECT_LT(board.now() - before, micros(1));
}

TEST_F(TraceTest, WriteWithDebuggerAndTraceGoesToStimulusPortZero)
{
    board.debug().attach(true);
    EXPECT_EQ(_write_r(nullptr, 2, "abc", 3), 3);
    EXPECT_EQ(board.debug().trace(), "abc");
}

TEST_F(TraceTest, DebuggerWithoutTraceSendsNothing)
{
    board.debug().attach(false);
    EXPECT_EQ(_write_r(nullptr, 1, "abc", 3), 3);
    EXPECT_EQ(board.debug().trace(), "");
}
