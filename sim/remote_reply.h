// When a remote-control reply is over: its last line is OK or ERROR, or it is the version,
// which ends without either.
#pragma once

#include <string>

namespace qorax_sim
{
inline bool replyComplete(const std::string& text)
{
    auto endsWith = [&](const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    return text == "OK\r" || text == "ERROR\r" || endsWith("\rOK\r") || endsWith("\rERROR\r") ||
           endsWith("AA-170 201\r");
}
} // namespace qorax_sim
