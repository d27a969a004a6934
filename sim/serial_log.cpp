/*
 * Cuts the bytes of both directions into numbered lines, with at most one open line for each
 * speaker. A byte goes onto its speaker's open line or begins a new one. Numbers run without gaps
 * through the deque, so subtraction finds a line.
 */
#include "serial_log.h"

#include <cstdio>

namespace qorax_sim
{
SerialLog::Line* SerialLog::growing(Speaker from)
{
    const std::optional<uint64_t>& open = open_[static_cast<std::size_t>(from)];
    // One forgotten with the oldest lines goes on as a new one.
    if (!open || *open < lines_.front().number)
        return nullptr;
    return &lines_[*open - lines_.front().number];
}

SerialLog::Line& SerialLog::begin(Speaker from, vboard::Picos at)
{
    open_[static_cast<std::size_t>(from)] = next_;
    lines_.push_back({next_++, at, from, std::string(), false});
    if (lines_.size() > kKeptLines)
        lines_.pop_front();
    return lines_.back();
}

void SerialLog::add(Speaker from, vboard::Picos at, const std::string& bytes)
{
    for (const char c : bytes)
    {
        const bool lineEnd = c == '\r' || c == '\n';
        Line* line = growing(from);
        // Checked before the byte is added, so an escape put after 159 characters makes 163; a
        // line end still goes to a full line.
        if (!line || (!lineEnd && line->text.size() >= kLongestLine))
            line = &begin(from, at);
        const auto byte = static_cast<unsigned char>(c);
        if (lineEnd)
        {
            line->ended = true;
            open_[static_cast<std::size_t>(from)].reset();
        }
        else if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            line->text += c;
        else
        {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, byte == '\\' ? "\\\\" : "\\x%02X", byte);
            line->text += escaped;
        }
    }
}

std::vector<SerialLog::Line> SerialLog::since(uint64_t number) const
{
    std::vector<Line> lines;
    for (const Line& line : lines_)
        if (line.number >= number)
            lines.push_back(line);
    return lines;
}
} // namespace qorax_sim
