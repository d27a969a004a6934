// A bare powered board for the tests of one model or one board part, without the rig's
// instrument (whose chips would sit on the bus and pins the test studies). At its end it
// fails the test with every fault the test did not take: a misuse of the hardware cannot
// print and pass.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcu/board.h"

class BareBoard : public vboard::Board
{
public:
    explicit BareBoard(vboard::BoardOptions options = {}) : Board(std::move(options)) {}
    ~BareBoard()
    {
        for (std::size_t i = taken_; i < faults().size(); ++i)
            ADD_FAILURE() << "the board reported a fault the test did not expect: " << faults()[i];
    }

    // The faults reported since the last call, which the test checks instead.
    std::vector<std::string> takeFaults()
    {
        std::vector<std::string> fresh(faults().begin() + static_cast<std::ptrdiff_t>(taken_), faults().end());
        taken_ = faults().size();
        return fresh;
    }

private:
    std::size_t taken_ = 0;
};

// The quiet form, for tests that provoke faults: they are not printed, only taken.
class QuietBoard : public BareBoard
{
public:
    explicit QuietBoard(vboard::BoardOptions options = {}) : BareBoard(quiet(std::move(options))) {}

private:
    static vboard::BoardOptions quiet(vboard::BoardOptions options)
    {
        options.quietFaults = true;
        return options;
    }
};
