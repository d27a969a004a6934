// A bare powered board with the firmware's memory fresh as after a reset, for the tests of
// one chip model or one board part: not the rig, whose instrument would put its own chips
// on the bus and pins the test studies.
#pragma once

#include <gtest/gtest.h>

#include "mcu/board.h"
#include "platform/host/firmware_image.h"
#include "rig.h"

class FirmwareBoardTest : public ::testing::Test
{
protected:
    explicit FirmwareBoardTest(vboard::BoardOptions options = {})
        : board(qorax_host::withFirmware(std::move(options)))
    {
    }
    void TearDown() override
    {
        if (!quiet_)
            expectNoFaults(board);
    }

    vboard::Board board;
    bool quiet_ = false;
};

// A board on which the test provokes faults and checks board.faults() itself.
class QuietFirmwareBoardTest : public FirmwareBoardTest
{
protected:
    QuietFirmwareBoardTest() : FirmwareBoardTest(quiet()) { quiet_ = true; }

private:
    static vboard::BoardOptions quiet()
    {
        vboard::BoardOptions options;
        options.quietFaults = true;
        return options;
    }
};
