/*
 * Drives the simulated USART3 through its registers, as firmware would, and checks flags, sent
 * bytes, frame times, interrupt requests and faults. Each test gets a fresh board with the
 * peripheral's clock on, writes the registers, lets board time run in units of one frame, then
 * compares the status register and the model's log of sent bytes. Many checks depend on order,
 * since reading the status and then touching the data register clears flags: an extra status read
 * between two steps can change the result.
 */
#include <vector>

#include <gtest/gtest.h>

#include "recording_board.h"
#include "stm32f10x.h"
#include "mcu/usart.h"

using namespace vboard;

namespace
{
// 3750 clock cycles per bit: 3750 x 9600 = 36,000,000, so the rate is 9600 baud with a 36 MHz
// peripheral clock.
constexpr uint32_t kBrr9600 = 0x0EA6;
// Ten bits make a frame (start, eight data, stop): 37500 cycles, about 1.04 ms at 36 MHz.
constexpr Picos kFrame = cyclesToPicos(10 * kBrr9600, Rcc::kApb1Hz);
constexpr uint32_t UE = usart::Cr1::UE.mask(), TE = usart::Cr1::TE.mask(), RE = usart::Cr1::RE.mask();
constexpr uint32_t RXNEIE = usart::Cr1::RXNEIE.mask(), TCIE = usart::Cr1::TCIE.mask(), TXEIE = usart::Cr1::TXEIE.mask();

// The USART alone on a board whose exception entries record their calls: each recorded
// call switches the interrupt enables off, so that a level that stays high is taken once.
void disableUsartInterrupts(int) { USART3->CR1 = USART3->CR1 & ~(RXNEIE | TCIE | TXEIE); }

BoardOptions withQuietFaults(bool quiet)
{
    BoardOptions options;
    options.quietFaults = quiet;
    return options;
}

class UsartModelTest : public ::testing::Test
{
protected:
    // The options need their final value in the initializer list, where the board is built; hence
    // the helper function. The board must be declared before the pointer, because members are
    // initialized in order of declaration and the pointer comes from the board.
    explicit UsartModelTest(bool quietFaults = false)
        : board(withQuietFaults(quietFaults), disableUsartInterrupts), usart(&board.add<Usart3>())
    {
        // Without this clock bit the register accesses in the tests would be ignored and reported
        // as faults.
        RCC->APB1ENR = RCC_APB1Periph_USART3;
    }

    // A register object is read only when converted to its value.
    static uint32_t readData() { return USART3->DR; }
    // USART3_IRQn is 39, so this sets bit 7 of ISER[1]. Zeros written to ISER change nothing, so
    // no read is needed first.
    void enableInterrupt() { NVIC->ISER[USART3_IRQn / 32] = 1u << (USART3_IRQn % 32); }
    void runFrames(double frames) { board.runFor(static_cast<Picos>(frames * kFrame)); }

    RecordingBoard board;
    Usart3* usart = nullptr;
};

class UsartFaultTest : public UsartModelTest
{
protected:
    UsartFaultTest() : UsartModelTest(true) {}
};
} // namespace

TEST_F(UsartModelTest, TransmitterSendsOnlyWithUeAndTe)
{
    USART3->BRR = kBrr9600;
    // Each of these settings lacks UE, TE or both. The data register is rewritten on each pass,
    // yet one 'x' is sent at the end, because a waiting byte is replaced and not queued.
    for (uint32_t cr1 : {0u, UE, TE, UE | RE})
    {
        USART3->CR1 = cr1;
        USART3->DR = 'x';
        runFrames(2);
        EXPECT_TRUE(usart->transmitted().empty()) << "CR1 " << cr1;
        EXPECT_EQ(USART3->SR & USART_FLAG_TXE, 0u) << "the byte waits in the data register";
    }
    // The byte held back goes out as soon as both are set.
    const Picos enabledAt = board.now();
    USART3->CR1 = UE | TE;
    runFrames(1.01);
    ASSERT_EQ(usart->transmittedText(), "x");
    // The frame is timed from the enabling write, not from the data write, with 1 us of tolerance.
    EXPECT_NEAR(static_cast<double>(usart->transmitted()[0].at - enabledAt), static_cast<double>(kFrame), 1e6);
}

TEST_F(UsartModelTest, TcAndTxeFollowTheDataAndShiftRegisters)
{
    EXPECT_EQ(USART3->SR, 0xC0u) << "TXE and TC after reset";
    USART3->SR = 0xFFFF;
    EXPECT_EQ(USART3->SR, 0xC0u) << "writing ones clears nothing";
    // A status bit is cleared by writing 0 to it, so this value clears TC and leaves the other
    // flags as they are.
    USART3->SR = static_cast<uint16_t>(~USART_FLAG_TC);
    EXPECT_EQ(USART3->SR, USART_FLAG_TXE);

    USART3->BRR = kBrr9600;
    USART3->CR1 = UE | TE;
    USART3->DR = 'a'; // straight into the shift register
    EXPECT_EQ(USART3->SR, USART_FLAG_TXE);
    USART3->DR = 'b'; // waits behind it
    EXPECT_EQ(USART3->SR, 0u);
    runFrames(1.01);
    EXPECT_EQ(usart->transmittedText(), "a");
    EXPECT_EQ(USART3->SR, USART_FLAG_TXE) << "b moved on into the shift register";
    runFrames(1);
    EXPECT_EQ(usart->transmittedText(), "ab");
    EXPECT_EQ(USART3->SR, USART_FLAG_TXE | USART_FLAG_TC) << "TC once the last stop bit is out";
    // The times match exactly: 'b' starts the moment 'a' ends, with no gap on the line.
    EXPECT_EQ(usart->transmitted()[1].at - usart->transmitted()[0].at, kFrame);

    // The status read above, then a data write, clear TC...
    USART3->DR = 'c';
    EXPECT_EQ(USART3->SR & USART_FLAG_TC, 0u);
    // ...a data write without that read does not.
    runFrames(1.01);
    // TC was set again during the run above. The last status read came before that, while TC was
    // still 0, so it does not count as the first half of the clearing sequence.
    USART3->DR = 'd';
    EXPECT_NE(USART3->SR & USART_FLAG_TC, 0u);
    runFrames(1.01);
    EXPECT_EQ(usart->transmittedText(), "abcd");
}

TEST_F(UsartModelTest, ReceivedBytesArriveAtTheLineRateAndOverrunWhenUnread)
{
    USART3->BRR = kBrr9600;
    USART3->CR1 = UE | RE;
    const Picos start = board.now() + micros(100);
    EXPECT_EQ(usart->receive("xyz", start), start + 3 * kFrame);
    // Stops 100 ns before the end of the first frame; the next run of 200 ns crosses that end,
    // which pins the arrival to within 100 ns.
    board.runFor(start + kFrame - board.now() - nanos(100));
    EXPECT_EQ(USART3->SR & USART_FLAG_RXNE, 0u) << "not before the first stop bit ends";
    board.runFor(nanos(200));
    EXPECT_NE(USART3->SR & USART_FLAG_RXNE, 0u);
    runFrames(2);
    EXPECT_EQ(USART3->SR & (USART_FLAG_RXNE | USART_FLAG_ORE), USART_FLAG_RXNE | USART_FLAG_ORE);
    EXPECT_EQ(USART3->DR, static_cast<uint32_t>('x')) << "the unread byte is kept, later ones are lost";
    EXPECT_EQ(USART3->SR & (USART_FLAG_RXNE | USART_FLAG_ORE), 0u) << "status then data read clears ORE";

    // A disabled receiver misses bytes without a trace.
    USART3->CR1 = UE;
    board.runFor(usart->receive("q") - board.now() + micros(1));
    EXPECT_EQ(USART3->SR & USART_FLAG_RXNE, 0u);
}

TEST_F(UsartModelTest, InterruptRequestFollowsEnabledFlags)
{
    struct Case
    {
        const char* what;
        uint32_t enables;
        const char* received; // bytes from the host before the enables are set
        bool readDataFirst;   // DR read (without a status read) before the enables
        bool taken;
    };
    // A receive interrupt is requested by RXNE or by ORE. With "kl" unread, 'l' overruns 'k'; the
    // data read then clears RXNE, but ORE stays because no status read came first, so the request
    // remains. With "k" alone the same read leaves nothing to request.
    const Case cases[] = {
        {"TXE", TXEIE, "", false, true},
        {"TC after reset", TCIE, "", false, true},
        {"RXNE", RXNEIE, "k", false, true},
        {"ORE alone", RXNEIE, "kl", true, true},
        {"RXNE read away", RXNEIE, "k", true, false},
        {"no enables", 0, "k", false, false},
    };
    enableInterrupt();
    for (const Case& c : cases)
    {
        // The reset clears the enables and flags left by the case before. The NVIC is not part of
        // it, so enabling the interrupt once ahead of the loop is enough.
        RCC->APB1RSTR = RCC_APB1Periph_USART3; // every case from the reset state
        RCC->APB1RSTR = 0;
        USART3->BRR = kBrr9600;
        USART3->CR1 = UE | TE | RE;
        board.runFor(usart->receive(c.received) - board.now() + micros(1));
        if (c.readDataFirst)
            readData();
        const size_t before = board.calls().size();
        // No time is run between this write and the count, so the entry must happen during the
        // write itself. It counts once because the recorded call clears the enables.
        USART3->CR1 = UE | TE | RE | c.enables;
        EXPECT_EQ(board.calls().size() - before, c.taken ? 1u : 0u) << c.what;
    }
}

TEST_F(UsartFaultTest, FramesOutsideTheModulesFormatAreFaultsAndLost)
{
    struct Case
    {
        const char* what;
        uint32_t brr, cr1, cr2;
        bool understood;
    };
    // A divider of 3788 is about 1% above 3750 and still passes; 1875 doubles the rate and does
    // not.
    const Case cases[] = {
        {"9600 8N1", kBrr9600, 0, 0, true},
        {"1% off", 3788, 0, 0, true},
        {"19200", kBrr9600 / 2, 0, 0, false},
        {"9 data bits", kBrr9600, usart::Cr1::M.mask(), 0, false},
        {"parity", kBrr9600, usart::Cr1::PCE.mask(), 0, false},
        {"2 stop bits", kBrr9600, 0, usart::Cr2::STOP.of(2), false},
    };
    for (const Case& c : cases)
    {
        usart->clearTransmitted();
        USART3->BRR = c.brr;
        USART3->CR2 = c.cr2;
        USART3->CR1 = UE | TE | RE | c.cr1;
        USART3->DR = 'u';
        board.runFor(usart->receive("r") - board.now() + 2 * kFrame);
        EXPECT_EQ(usart->transmittedText(), c.understood ? "u" : "") << c.what;
        EXPECT_EQ((USART3->SR & USART_FLAG_RXNE) != 0, c.understood) << c.what;
        // Empties the data register, so that a byte received here cannot set RXNE for the next
        // case.
        readData();
        // Sending and receiving both fail in a bad format, yet a single fault is expected for the
        // pair.
        EXPECT_EQ(board.takeFaults().size(), c.understood ? 0u : 1u) << c.what << ": reported once";
    }
}

TEST_F(UsartFaultTest, RegistersNeedTheClock)
{
    RCC->APB1ENR = 0;
    USART3->CR1 = UE | TE;
    EXPECT_EQ(USART3->SR, 0u);
    const std::vector<std::string> faults = board.takeFaults();
    // One fault for the CR1 write and one for the status read, which gives 0 and not the reset
    // value 0xC0.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("USART3 clock is off"), std::string::npos) << faults[0];
    RCC->APB1ENR = RCC_APB1Periph_USART3;
    EXPECT_EQ(USART3->CR1, 0u) << "the write was ignored";
    EXPECT_EQ(USART3->SR, 0xC0u);
}
