#pragma once

#include <optional>
#include <string>

namespace vboard
{
// The whole text is one plain decimal number ("-1.5e3"); no blanks, hex, inf or nan.
std::optional<double> parseDecimal(const std::string& text);

// "4.7k", "100p", "14.2M", "1e-6": a decimal number with an optional SI suffix
// p n u m k M G (case matters: m is milli, M mega). Nothing may follow the suffix.
std::optional<double> parseSiValue(const std::string& text);

// The shortest such spelling with three significant digits, e.g. 1e-6 -> "1u".
std::string formatSiValue(double value);
}  // namespace vboard
