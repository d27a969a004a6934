// The bare board (bare_board.h) with the firmware's memory fresh as after a reset, as a
// fixture for the tests that call the firmware's drivers on one chip model or board part.
#pragma once

#include <gtest/gtest.h>

#include "bare_board.h"
#include "platform/host/firmware_image.h"

class FirmwareBoardTest : public ::testing::Test
{
protected:
    explicit FirmwareBoardTest(vboard::BoardOptions options = {})
        : board(qorax_host::withFirmware(std::move(options)))
    {
    }

    BareBoard board;
};

// A board on which the test provokes faults and takes them (board.takeFaults()) itself.
class QuietFirmwareBoardTest : public FirmwareBoardTest
{
protected:
    QuietFirmwareBoardTest() : FirmwareBoardTest(quiet()) {}

private:
    static vboard::BoardOptions quiet()
    {
        vboard::BoardOptions options;
        options.quietFaults = true;
        return options;
    }
};
