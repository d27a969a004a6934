#pragma once

#include <stdexcept>

namespace rf
{
// A bad file, value or description; the message says which part and why.
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
}  // namespace rf
