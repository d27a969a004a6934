// A request's head read from its bytes as they came, strictly: whatever a client sends, the
// view's gate and the HTTP library behind it must see the same header lines, so any shape
// the two could read apart (a bare CR or LF, a NUL, a folded line) is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorax_http
{
struct RequestHead
{
    // Each header line's name lower-cased and its value as sent, without the blanks around it.
    std::vector<std::pair<std::string, std::string>> fields;

    std::vector<std::string> values(const std::string& lowerCaseName) const;
};

struct HeadReading
{
    RequestHead head;
    std::optional<std::string> refusal; // why the head is not taken
};

// `head`: the request line and the header lines, each ending in CR LF, without the empty
// line after them.
HeadReading readRequestHead(std::string_view head);
} // namespace qorax_http
