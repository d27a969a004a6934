// What crossed the serial line, both ways, as lines stamped with the virtual time of their
// first byte and numbered in that order: the page's terminal. Each way builds its own lines,
// so bytes that cross at once stay in their lines.
#pragma once

#include <cstdint>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/virtual_time.h"

namespace qorax_sim
{
class SerialLog
{
public:
    enum class Speaker
    {
        Host,      // a program on the host, the page or a script
        Instrument // the firmware's replies
    };
    struct Line
    {
        uint64_t number;
        vboard::Picos at;
        Speaker from;
        std::string text; // printable ASCII; other bytes as \xHH, CR and LF end the line
        bool ended;
    };
    static constexpr std::size_t kKeptLines = 1000;
    static constexpr std::size_t kLongestLine = 160;

    void add(Speaker from, vboard::Picos at, const std::string& bytes);
    // The lines from `number` on, the oldest ones forgotten. The last line of each way may
    // have grown since it was asked for, so a reader asks again from the older of those two
    // it saw not ended.
    std::vector<Line> since(uint64_t number) const;

private:
    Line* growing(Speaker from); // the speaker's line not ended yet, or none
    Line& begin(Speaker from, vboard::Picos at);

    std::deque<Line> lines_;
    uint64_t next_ = 0;
    std::array<std::optional<uint64_t>, 2> open_; // by speaker: the number of its growing line
};
} // namespace qorax_sim
