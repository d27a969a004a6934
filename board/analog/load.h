#pragma once

#include <complex>
#include <string>

#include "rf/read_error.h"

namespace vboard
{
// A bad load description, file or query; the message says which part and why.
using LoadError = rf::ReadError;

// A one-port connected to the analyzer's test port. Implementations are immutable, so
// callers may cache impedances per frequency.
class Load
{
public:
    virtual ~Load() = default;
    // Ohm; an open circuit reports an infinite real part.
    virtual std::complex<double> impedance(double hz) const = 0;
    virtual std::string describe() const = 0;
    // What a person should know about the values given so far, such as frequencies held
    // at the edge of a file's data; empty when there is nothing to say.
    virtual std::string notice() const { return {}; }
};
}  // namespace vboard
