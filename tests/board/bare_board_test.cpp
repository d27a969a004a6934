// The bare board's end check: a fault the test did not take fails it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bare_board.h"

TEST(BareBoard, AFaultTheTestDidNotTakeFailsIt)
{
    EXPECT_NONFATAL_FAILURE(
        {
            QuietBoard board;
            board.fault("a misuse nobody looked at");
        },
        "a misuse nobody looked at");
}

TEST(BareBoard, TakenFaultsAreTheTestsAndOnlyLaterOnesCount)
{
    EXPECT_NONFATAL_FAILURE(
        {
            QuietBoard board;
            board.fault("expected");
            EXPECT_EQ(board.takeFaults(), std::vector<std::string>{"expected"});
            EXPECT_TRUE(board.takeFaults().empty());
            board.fault("a second one");
        },
        "a second one");
}
