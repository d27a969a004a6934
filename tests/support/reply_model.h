// The remote-control window's reply rules, written apart from the firmware: what a host
// must get back for the bytes it typed. The oracle of the remote-control fuzzer, and the
// rules the PC tests' fake instrument answers by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replies
{
struct ExpectedReply
{
    enum class Kind
    {
        Line,  // exactly `text`
        Sweep, // points at start, start + step, ... then "OK"; see below
    };
    Kind kind;
    std::string text;
    uint32_t start = 0;
    uint32_t step = 0;
    uint64_t points = 0;
    // Its next command line came late enough to answer it: the sweep may stop after any
    // of its points, without "OK".
    bool stoppable = false;
};

class ReplyModel
{
public:
    // The replies to the lines that `bytes`, typed back to back, ends, in order; a partial
    // line is kept for the bytes of the next call.
    std::vector<ExpectedReply> type(const std::string& bytes);

private:
    ExpectedReply execute(const std::string& line);

    std::string line_;
    uint32_t centre_ = 10000000;
    uint32_t span_ = 100000;
};

// Whether `output` (everything the instrument sent) is these replies, each whole.
bool repliesMatch(const std::vector<ExpectedReply>& expected, const std::string& output);
// The least number of lines the replies take, for knowing when to look.
std::size_t fewestLines(const std::vector<ExpectedReply>& expected);
// The most sweep points the replies may take.
uint64_t mostPoints(const std::vector<ExpectedReply>& expected);
std::string describe(const std::vector<ExpectedReply>& expected);
// A point's frequency as its line gives it: MHz through single precision, six decimals.
std::string pointFrequency(uint64_t hz);
} // namespace replies
