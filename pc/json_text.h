// JSON as the program writes it. A text from outside that is no UTF-8 is written with the
// replacement character instead of ending the program (the library's default throws).
#pragma once

#include <string>

namespace qorax
{
template <class Json>
std::string jsonText(const Json& value, int indent = -1)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
}  // namespace qorax
