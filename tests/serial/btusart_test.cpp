#include <string>
#include <vector>

#include "btusart/btusart.h"
#include "firmware_board.h"
#include "stm32f10x.h"
#include "mcu/usart.h"

using namespace vboard;

namespace
{
// One 8N1 frame at 9600 baud from PCLK1 / 3750.
constexpr Picos kFrame = cyclesToPicos(10 * 3750, Rcc::kApb1Hz);
// From TC to the next byte in the data register: the handler's few register accesses.
constexpr Picos kHandlerLatency = micros(1);

std::string bytePattern(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += static_cast<char>(255 - i % 256); // 0xFF first: it must not read as "nothing"
    return s;
}

class SerialLinkTest : public FirmwareBoardTest
{
protected:
    void SetUp() override { BTUSART_Init(); }

    std::string readAll()
    {
        std::string s;
        for (int ch; (ch = BTUSART_Getchar()) != -1;)
        {
            EXPECT_GE(ch, 0);
            EXPECT_LE(ch, 255);
            s += static_cast<char>(ch);
        }
        return s;
    }

    // Runs in steps of `step` until the transmitter reports idle; returns when it did.
    Picos runUntilIdle(Picos step, Picos limit)
    {
        const Picos end = board.now() + limit;
        while (BTUSART_IsTxBusy() && board.now() < end)
            board.runFor(step);
        return board.now();
    }

    Usart3& usart = board.add<Usart3>();
};
} // namespace

TEST_F(SerialLinkTest, InitSetsUpTheLinkIdle)
{
    EXPECT_EQ(USART3->BRR, 0x0EA6u);
    EXPECT_EQ(USART3->CR1 & 0x306Cu, 0x206Cu) << "UE, RXNEIE, TCIE, TE, RE; 8 bits, no parity";
    EXPECT_EQ(USART3->CR2 & 0x3000u, 0u);
    EXPECT_EQ(NVIC->IP[USART3_IRQn], 0x50);
    EXPECT_TRUE(board.interrupts().enabled(USART3_IRQn));
    EXPECT_TRUE(board.gpio('B').isAlternate(10));
    EXPECT_EQ(board.gpio('B').config(11), 0x4u) << "floating input";
    // The handler has already run once on the TC left from reset and found nothing.
    EXPECT_EQ(USART3->SR & USART_FLAG_TC, 0u);
    EXPECT_EQ(BTUSART_IsTxBusy(), 0);
    EXPECT_EQ(BTUSART_Getchar(), -1);
    board.runFor(millis(5));
    EXPECT_TRUE(usart.transmitted().empty());
}

TEST_F(SerialLinkTest, ReplyIsBusyUntilItsLastStopBitThenIdle)
{
    const std::string reply = "AA-170 201\r";
    const Picos start = board.now();
    EXPECT_EQ(BTUSART_PutString(reply.c_str()), static_cast<int>(reply.size()));
    EXPECT_EQ(BTUSART_IsTxBusy(), 1);

    const Picos idleAt = runUntilIdle(micros(1), seconds(1));
    ASSERT_EQ(usart.transmittedText(), reply);
    const std::vector<LineByte>& sent = usart.transmitted();
    for (size_t i = 0; i < sent.size(); i++)
    {
        const Picos previous = i ? sent[i - 1].at : start;
        EXPECT_GE(sent[i].at - previous, kFrame) << "byte " << i;
        EXPECT_LE(sent[i].at - previous, kFrame + kHandlerLatency) << "byte " << i;
    }
    EXPECT_GE(idleAt, sent.back().at);
    EXPECT_LE(idleAt, sent.back().at + micros(2));
}

TEST_F(SerialLinkTest, NothingToSendLeavesTheTransmitterAlone)
{
    EXPECT_EQ(BTUSART_PutString(""), 0);
    EXPECT_EQ(BTUSART_PutBytes(reinterpret_cast<const unsigned char*>("xyz"), -3), -3);
    EXPECT_EQ(BTUSART_PutBytes(reinterpret_cast<const unsigned char*>("xyz"), 0), 0);
    EXPECT_EQ(BTUSART_IsTxBusy(), 0);
    board.runFor(millis(10));
    EXPECT_TRUE(usart.transmitted().empty());
}

TEST_F(SerialLinkTest, FullTransmitQueueDropsAndCountsButDeliversTheRestInOrder)
{
    // The first byte goes straight to the data register, the next 255 fill the queue.
    const std::string data = bytePattern(300);
    EXPECT_EQ(BTUSART_PutBytes(reinterpret_cast<const unsigned char*>(data.data()), 300), 300);
    EXPECT_EQ(BTUSART_TxOverflowCount(), 300u - 1 - 255);
    EXPECT_EQ(BTUSART_Putchar('!'), 1);
    EXPECT_EQ(BTUSART_TxOverflowCount(), 300u - 1 - 255 + 1);

    runUntilIdle(millis(1), seconds(1));
    EXPECT_EQ(usart.transmittedText(), data.substr(0, 256));
    // Once drained, the link takes bytes again.
    EXPECT_EQ(BTUSART_Putchar('!'), 0);
    runUntilIdle(millis(1), seconds(1));
    EXPECT_EQ(usart.transmittedText().back(), '!');
}

TEST_F(SerialLinkTest, WaitForRoomLastsUntilTheLineHasSentEnough)
{
    const std::string data = bytePattern(256); // one in the data register, 255 queued
    const Picos start = board.now();
    BTUSART_PutBytes(reinterpret_cast<const unsigned char*>(data.data()), 256);
    BTUSART_WaitTxRoom(10);
    EXPECT_GE(board.now() - start, 10 * kFrame);
    EXPECT_LE(board.now() - start, 10 * (kFrame + kHandlerLatency));
    BTUSART_PutBytes(reinterpret_cast<const unsigned char*>("0123456789"), 10);
    EXPECT_EQ(BTUSART_TxOverflowCount(), 0u);

    // More than the queue holds: until the line is idle, then at once.
    BTUSART_WaitTxRoom(300);
    EXPECT_EQ(BTUSART_IsTxBusy(), 0);
    EXPECT_EQ(usart.transmittedText(), data + "0123456789");
    const Picos idle = board.now();
    BTUSART_WaitTxRoom(300);
    EXPECT_EQ(board.now(), idle);
}

TEST_F(SerialLinkTest, TransmitCompletePendingOnAFullQueueMakesRoomForTheRetry)
{
    const std::string data = bytePattern(256); // one in the data register, 255 queued
    BTUSART_PutBytes(reinterpret_cast<const unsigned char*>(data.data()), 256);
    // The first byte goes out while interrupts are masked, so its TC waits; the unmasking
    // after the failed first try lets the handler take a byte from the queue.
    __disable_irq();
    board.runFor(kFrame + micros(10));

    EXPECT_EQ(BTUSART_Putchar('!'), 0);
    EXPECT_EQ(BTUSART_TxOverflowCount(), 0u);
    runUntilIdle(millis(1), seconds(1));
    EXPECT_EQ(usart.transmittedText(), data + "!");
}

TEST_F(SerialLinkTest, FullReceiveQueueDropsAndCountsTheSurplus)
{
    const std::string data = bytePattern(300);
    board.runFor(usart.receive(data) - board.now() + micros(10));
    EXPECT_EQ(BTUSART_RxOverflowCount(), 300u - 255);
    EXPECT_EQ(readAll(), data.substr(0, 255));
    EXPECT_EQ(BTUSART_Getchar(), -1);
}

TEST_F(SerialLinkTest, BytesArrivingWhileInterruptsAreMaskedOverrunTheReceiver)
{
    // Three frames while masked: only the first stays in the data register.
    __disable_irq();
    board.runFor(usart.receive("abc") - board.now() + micros(10));
    EXPECT_EQ(USART3->SR & (USART_FLAG_RXNE | USART_FLAG_ORE), USART_FLAG_RXNE | USART_FLAG_ORE);
    __enable_irq();
    EXPECT_EQ(USART3->SR & (USART_FLAG_RXNE | USART_FLAG_ORE), 0u) << "the handler's SR and DR reads clear both";
    EXPECT_EQ(readAll(), "a");
    EXPECT_EQ(BTUSART_RxOverflowCount(), 0u) << "the queue never overflowed";

    // A mask shorter than a frame loses nothing.
    __disable_irq();
    const Picos end = usart.receive("de");
    board.runFor(kFrame + micros(10));
    __enable_irq();
    board.runFor(end - board.now() + micros(10));
    EXPECT_EQ(readAll(), "de");
}
