#include "reply_model.h"

#include <cstdio>
#include <map>
#include <regex>

namespace replies
{
namespace
{
constexpr std::size_t kLongestLine = 63;
// The synthesizer's floor: no sweep may have a point below it.
constexpr uint64_t kLowestSweepHz = 100000;
// The synthesizer makes nothing higher; a sweep reaching above would report another frequency.
constexpr uint64_t kHighestSweepHz = 160000000;
// The shortest point line, "0.100000,0.00,0.00" and its CR: no sweep's first point has
// reached the host before this many frames passed since the sweep's line ended.
constexpr std::size_t kShortestPoint = 19;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trimmedLowerCase(const std::string& line)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && isSpace(line[begin]))
        begin++;
    while (end > begin && isSpace(line[end - 1]))
        end--;
    std::string text = line.substr(begin, end - begin);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool blank(const std::string& line) { return trimmedLowerCase(line).empty(); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The digits right after a command word, up to the first other character; nothing when
// there are none or they make more than 32 bits.
bool numberAfter(const std::string& text, std::size_t at, uint32_t& value)
{
    uint64_t n = 0;
    std::size_t i = at;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
    {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        if (n > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(n);
    return i > at;
}

uint64_t sweepStart(uint64_t centre, uint64_t span) { return centre - span / 2; }

// Every point of every sweep of these settings is one the synthesizer can make.
bool sweepFits(uint64_t centre, uint64_t span)
{
    return span / 2 <= centre && sweepStart(centre, span) >= kLowestSweepHz &&
           sweepStart(centre, span) + span <= kHighestSweepHz;
}

ExpectedReply line(const char* text) { return {ExpectedReply::Kind::Line, text}; }

const std::regex kPointValues(R"(-?\d+\.\d{2},-?\d+\.\d{2})");

bool isPoint(const std::string& line, uint64_t hz)
{
    const std::string mhz = pointFrequency(hz) + ",";
    return line.rfind(mhz, 0) == 0 && std::regex_match(line.substr(mhz.size()), kPointValues);
}

class Matcher
{
public:
    Matcher(const std::vector<ExpectedReply>& expected, const std::vector<std::string>& lines)
        : expected_(expected), lines_(lines)
    {
    }

    bool from(std::size_t reply, std::size_t line)
    {
        if (reply == expected_.size())
            return line == lines_.size();
        const auto key = std::make_pair(reply, line);
        const auto known = memo_.find(key);
        if (known != memo_.end())
            return known->second;
        return memo_[key] = step(reply, line);
    }

private:
    bool step(std::size_t reply, std::size_t line)
    {
        const ExpectedReply& e = expected_[reply];
        if (e.kind == ExpectedReply::Kind::Line)
            return line < lines_.size() && lines_[line] == e.text && from(reply + 1, line + 1);
        uint64_t hz = e.start;
        for (uint64_t k = 1; k <= e.points && line + k - 1 < lines_.size(); k++, hz += e.step)
        {
            if (!isPoint(lines_[line + k - 1], hz))
                return false;
            const std::size_t after = line + k;
            if (k == e.points)
                return after < lines_.size() && lines_[after] == "OK" && from(reply + 1, after + 1);
            if (e.stoppable && from(reply + 1, after))
                return true;
        }
        return false;
    }

    const std::vector<ExpectedReply>& expected_;
    const std::vector<std::string>& lines_;
    std::map<std::pair<std::size_t, std::size_t>, bool> memo_;
};
} // namespace

std::string pointFrequency(uint64_t hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(static_cast<float>(hz)) / 1000000.0);
    return text;
}

std::vector<ExpectedReply> ReplyModel::type(const std::string& bytes)
{
    std::vector<ExpectedReply> replies;
    // The last sweep with no command line after it yet, and where its line ended.
    std::size_t sweep = 0;
    std::size_t sweepEnd = 0;
    bool sweepOpen = false;
    for (std::size_t at = 0; at < bytes.size(); at++)
    {
        const char c = bytes[at];
        if (c == '\0')
            continue;
        if (c == '\r' || c == '\n')
        {
            // The next command line stops the sweep, unless it was waiting before the
            // sweep's first point went out. Bytes come back to back, so one that completes
            // within the shortest point's frames surely was; later ones may be either.
            if (!blank(line_) && sweepOpen)
            {
                replies[sweep].stoppable = at - sweepEnd >= kShortestPoint;
                sweepOpen = false;
            }
            replies.push_back(execute(line_));
            if (replies.back().kind == ExpectedReply::Kind::Sweep)
            {
                sweep = replies.size() - 1;
                sweepEnd = at;
                sweepOpen = true;
            }
            line_.clear();
            continue;
        }
        if (line_.size() < kLongestLine)
            line_ += c == '\t' ? ' ' : c;
    }
    return replies;
}

ExpectedReply ReplyModel::execute(const std::string& received)
{
    const std::string command = trimmedLowerCase(received);
    uint32_t n = 0;
    if (startsWith(command, "frx"))
    {
        if (!numberAfter(command, 3, n) || n == 0 || n == UINT32_MAX)
            return line("ERROR");
        ExpectedReply sweep{ExpectedReply::Kind::Sweep, ""};
        sweep.start = static_cast<uint32_t>(sweepStart(centre_, span_));
        sweep.step = span_ / n;
        sweep.points = uint64_t{n} + 1;
        return sweep;
    }
    if (command.empty())
        return line("ERROR");
    if (command == "ver")
        return line("AA-170 201");
    if (command == "on" || command == "off" || startsWith(command, "am") || startsWith(command, "ph") ||
        startsWith(command, "de"))
        return line("OK");
    if (startsWith(command, "fq"))
    {
        if (!numberAfter(command, 2, n) || !sweepFits(n, span_))
            return line("ERROR");
        centre_ = n;
        return line("OK");
    }
    if (startsWith(command, "sw"))
    {
        if (!numberAfter(command, 2, n) || !sweepFits(centre_, n))
            return line("ERROR");
        span_ = n;
        return line("OK");
    }
    return line("ERROR");
}

bool repliesMatch(const std::vector<ExpectedReply>& expected, const std::string& output)
{
    if (!output.empty() && output.back() != '\r')
        return false;
    std::vector<std::string> lines;
    for (std::size_t from = 0, cr; (cr = output.find('\r', from)) != std::string::npos; from = cr + 1)
        lines.push_back(output.substr(from, cr - from));
    return Matcher(expected, lines).from(0, 0);
}

std::size_t fewestLines(const std::vector<ExpectedReply>& expected)
{
    std::size_t lines = 0;
    for (const ExpectedReply& e : expected)
        lines += e.kind == ExpectedReply::Kind::Line ? 1 : e.stoppable ? 1 : static_cast<std::size_t>(e.points) + 1;
    return lines;
}

uint64_t mostPoints(const std::vector<ExpectedReply>& expected)
{
    uint64_t points = 0;
    for (const ExpectedReply& e : expected)
        points += e.points;
    return points;
}

std::string describe(const std::vector<ExpectedReply>& expected)
{
    std::string text;
    for (const ExpectedReply& e : expected)
        if (e.kind == ExpectedReply::Kind::Line)
            text += e.text + "\n";
        else
            text += std::to_string(e.points) + " points from " + std::to_string(e.start) + " Hz by " +
                    std::to_string(e.step) + " Hz, then OK" + (e.stoppable ? ", or fewer and no OK" : "") + "\n";
    return text;
}
} // namespace replies
