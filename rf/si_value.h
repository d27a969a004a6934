#pragma once

#include <optional>
#include <string>

namespace rf
{
// The whole text is one plain decimal number ("-1.5e3"); no blanks, hex, inf or nan,
// nor one beyond a double's range ("1e999").
std::optional<double> parseDecimal(const std::string& text);

// "4.7k", "100p", "14.2M", "1e-6": a decimal number with an optional SI suffix
// p n u m k M G (case matters: m is milli, M mega). Nothing may follow the suffix.
std::optional<double> parseSiValue(const std::string& text);

// Three significant digits with the nearest prefix and the unit: (1e-6, "H") -> "1 uH".
// Without a unit the number is printed plain: (0.66, "") -> "0.66".
std::string formatQuantity(double value, const std::string& unit);
}  // namespace rf
