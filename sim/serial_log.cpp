#include "serial_log.h"

#include <cstdio>

namespace qorax_sim
{
void SerialLog::add(Speaker from, vboard::Picos at, const std::string& bytes)
{
    for (const char c : bytes)
    {
        const bool lineEnd = c == '\r' || c == '\n';
        // The other speaker's bytes end a line too, so that the order on the line shows.
        if (lines_.empty() || lines_.back().ended || lines_.back().from != from ||
            (!lineEnd && lines_.back().text.size() >= kLongestLine))
        {
            lines_.push_back({next_++, at, from, std::string(), false});
            if (lines_.size() > kKeptLines)
                lines_.pop_front();
        }
        Line& line = lines_.back();
        const auto byte = static_cast<unsigned char>(c);
        if (lineEnd)
            line.ended = true;
        else if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            line.text += c;
        else
        {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, byte == '\\' ? "\\\\" : "\\x%02X", byte);
            line.text += escaped;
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
