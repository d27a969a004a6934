// Texts the program did not write itself (an instrument's reply, a file name, a line of a
// file) as they may go into its files, JSON and messages: a noise byte on the link or an
// escape sequence in a name must neither stop a writer nor reach the terminal.
#pragma once

#include <cstddef>
#include <string>

namespace qorax
{
// `text` with every byte that is not printable ASCII or part of a well-formed UTF-8
// character written as \xHH (CR, LF, tab, ESC and NUL among them). Beyond `longest` bytes
// it is cut, saying how long it was.
std::string outsideText(const std::string& text, std::size_t longest = 200);

// A message of the program's own, its outside texts escaped and cut, stays far below this;
// it bounds what a text that came in unescaped can put on the terminal.
constexpr std::size_t kLongestMessage = 4096;
}  // namespace qorax
