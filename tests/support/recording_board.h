// The recording form of the bare board: the firmware's memory as after a reset, and
// exception entries that record their numbers instead of running the firmware's handlers.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "bare_board.h"
#include "platform/host/firmware_image.h"

namespace recording_board_detail
{
// Constructed before the board, which keeps a pointer to the image.
struct Entries
{
    std::vector<int> recorded;
    std::function<void(int number)> afterEach;
    vboard::FirmwareImage image = qorax_host::firmwareImage();
};
}  // namespace recording_board_detail

class RecordingBoard : private recording_board_detail::Entries, public BareBoard
{
public:
    // `afterEach` runs after each recorded call, e.g. to switch off the level that raised it.
    explicit RecordingBoard(vboard::BoardOptions options = {}, std::function<void(int number)> afterEach = {})
        : BareBoard(withEntries(std::move(options), std::move(afterEach)))
    {
    }

    // The exception numbers taken so far, in order.
    const std::vector<int>& calls() const { return recorded; }

private:
    vboard::BoardOptions withEntries(vboard::BoardOptions options, std::function<void(int)> hook)
    {
        afterEach = std::move(hook);
        image.exception = [this](int number) {
            recorded.push_back(number);
            if (afterEach)
                afterEach(number);
        };
        options.firmware = &image;
        return options;
    }
};
