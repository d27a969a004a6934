// What crossed the serial line, both ways, as lines stamped with the virtual time of their
// first byte: the page's terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "virtual_time.h"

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
    // The lines from `number` on, the oldest ones forgotten; the last one may have grown
    // since it was asked for, so a reader asks again from the number it saw last.
    std::vector<Line> since(uint64_t number) const;

private:
    std::deque<Line> lines_;
    uint64_t next_ = 0;
};
} // namespace qorax_sim
