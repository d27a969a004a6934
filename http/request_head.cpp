/*
 * Turns the raw head of a request into header fields with lower-case names, or into a reason to
 * refuse it. strayByte goes over all the bytes first, so the line loop can rely on CR and LF
 * occurring only as pairs. The request line gets no check beyond that and is skipped.
 */
#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qorax_http
{
namespace
{
// Takes an unsigned char because std::isalnum is undefined for negative values, which a byte above
// 0x7F can be as a plain char.
bool isTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string byteName(unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

// Line ends only as CR LF; no other control byte but the tab.
std::optional<std::string> strayByte(std::string_view head)
{
    for (std::size_t i = 0; i < head.size(); i++)
    {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == '\r' && (i + 1 == head.size() || head[i + 1] != '\n'))
            return "the request's head holds a CR that does not end a line";
        if (c == '\n' && (i == 0 || head[i - 1] != '\r'))
            return "the request's head holds a bare LF: its lines end with CR LF";
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return "the request's head holds the control byte " + byteName(c);
    }
    return std::nullopt;
}
} // namespace

// Matches exactly, so the argument must already be lower case. Repeats are kept in the order they
// came, which lets a caller refuse duplicates; a header with an empty value still yields an entry.
std::vector<std::string> RequestHead::values(const std::string& lowerCaseName) const
{
    std::vector<std::string> found;
    for (const auto& [name, value] : fields)
        if (name == lowerCaseName)
            found.push_back(value);
    return found;
}

// Expects the head up to and including the CR LF of its last line, without the blank line after
// it. Check refusal before using the fields: those read before a bad line stay in head.
HeadReading readRequestHead(std::string_view head)
{
    HeadReading reading;
    if ((reading.refusal = strayByte(head)))
        return reading;
    const std::size_t requestLineEnd = head.find("\r\n");
    if (requestLineEnd == std::string_view::npos)
    {
        reading.refusal = "the request's head does not end with CR LF";
        return reading;
    }
    for (std::size_t at = requestLineEnd + 2; at < head.size();)
    {
        const std::size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty() || line[0] == ' ' || line[0] == '\t')
        {
            reading.refusal = "the request's head holds a line folded onto the one before";
            return reading;
        }
        // A space is no token character, so "Host : x" is refused rather than trimmed.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 ||
            !std::all_of(line.begin(), line.begin() + colon, [](char c) { return isTokenChar(c); }))
        {
            reading.refusal = "the request's head holds a line that is no header (a name, then a colon)";
            return reading;
        }
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string_view value = line.substr(colon + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        value = first == std::string_view::npos ? std::string_view() : value.substr(first);
        // For a blank value find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves it
        // empty.
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
        reading.head.fields.emplace_back(std::move(name), std::string(value));
    }
    return reading;
}
} // namespace qorax_http
