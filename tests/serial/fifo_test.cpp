#include <gtest/gtest.h>

#include "btusart/fifo.h"

namespace
{
// A queue whose indices sit `offset` cells into the buffer, as after earlier traffic.
FIFO_Descr queueAt(uint8_t offset)
{
    FIFO_Descr q;
    FIFO_Init(&q);
    uint8_t ch;
    for (int i = 0; i < offset; i++)
    {
        FIFO_Put(&q, 0);
        FIFO_Get(&q, &ch);
    }
    return q;
}
} // namespace

TEST(FifoTest, EmptyQueueRefusesToGiveAndLeavesTheByteAlone)
{
    FIFO_Descr q;
    FIFO_Init(&q);
    uint8_t ch = 0x5A;
    EXPECT_EQ(FIFO_IsEmpty(&q), 1);
    EXPECT_EQ(FIFO_Get(&q, &ch), FIFO_ERROR);
    EXPECT_EQ(ch, 0x5A);
    ASSERT_EQ(FIFO_Put(&q, 0xFF), FIFO_OK);
    EXPECT_EQ(FIFO_IsEmpty(&q), 0);
    EXPECT_EQ(FIFO_Get(&q, &ch), FIFO_OK);
    EXPECT_EQ(ch, 0xFF);
    EXPECT_EQ(FIFO_IsEmpty(&q), 1);
}

TEST(FifoTest, HoldsAtMost255BytesInOrderAcrossTheIndexWrap)
{
    // Starting points: fresh, and far enough in that both indices wrap while full.
    for (uint8_t offset : {uint8_t{0}, uint8_t{1}, uint8_t{200}, uint8_t{255}})
    {
        FIFO_Descr q = queueAt(offset);
        for (int i = 0; i < 255; i++)
        {
            ASSERT_EQ(FIFO_Room(&q), 255 - i) << "offset " << int(offset);
            ASSERT_EQ(FIFO_Put(&q, static_cast<uint8_t>(i ^ 0xA5)), FIFO_OK) << "offset " << int(offset);
        }
        EXPECT_EQ(FIFO_Room(&q), 0);
        EXPECT_EQ(FIFO_Put(&q, 0x00), FIFO_ERROR) << "offset " << int(offset);
        EXPECT_EQ(q.count, 255);
        for (int i = 0; i < 255; i++)
        {
            uint8_t ch = 0;
            ASSERT_EQ(FIFO_Get(&q, &ch), FIFO_OK);
            ASSERT_EQ(ch, static_cast<uint8_t>(i ^ 0xA5)) << "offset " << int(offset) << " byte " << i;
        }
        EXPECT_EQ(FIFO_IsEmpty(&q), 1);
        EXPECT_EQ(q.in, q.out);
    }
}

TEST(FifoTest, InterleavedTrafficKeepsOrderThroughManyWraps)
{
    FIFO_Descr q;
    FIFO_Init(&q);
    int next = 0, expected = 0;
    // Three in, two out: the fill level creeps up while the indices go round almost three times.
    for (int round = 0; round < 250; round++)
    {
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(FIFO_Put(&q, static_cast<uint8_t>(next++)), FIFO_OK);
        for (int i = 0; i < 2; i++)
        {
            uint8_t ch;
            ASSERT_EQ(FIFO_Get(&q, &ch), FIFO_OK);
            ASSERT_EQ(ch, static_cast<uint8_t>(expected++));
        }
    }
    EXPECT_EQ(q.count, 250);
}
