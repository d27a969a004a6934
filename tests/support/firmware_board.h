// A powered virtual board with the firmware loaded, its RAM fresh as after a reset.
#pragma once

#include <gtest/gtest.h>

#include "board.h"
#include "firmware_image.h"

class FirmwareBoardTest : public ::testing::Test
{
protected:
    explicit FirmwareBoardTest(vboard::BoardOptions options = {})
        : board(qorax_host::withFirmware(std::move(options)))
    {
    }
    void TearDown() override { EXPECT_TRUE(board.faults().empty()) << board.faults().front(); }

    vboard::Board board;
};

// A board on which the test provokes faults and checks board.faults() itself.
class QuietFirmwareBoardTest : public FirmwareBoardTest
{
protected:
    QuietFirmwareBoardTest() : FirmwareBoardTest(quiet()) {}
    void TearDown() override {}

private:
    static vboard::BoardOptions quiet()
    {
        vboard::BoardOptions options;
        options.quietFaults = true;
        return options;
    }
};
