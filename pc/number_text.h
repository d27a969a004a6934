// Numbers in files and replies, with a '.' decimal point whatever the locale.
#pragma once

#include <optional>
#include <string>

namespace qorax
{
// Fixed-point with `decimals` digits; "inf", "-inf" or "nan" for those.
std::string fixed(double value, int decimals);
// `digits` significant digits, in exponent form where that is shorter.
std::string significant(double value, int digits);
// The shortest text that reads back as the value, in exponent form where that is shorter
// (1e+300, not 301 digits): numbers in messages.
std::string plain(double value);
// The whole text as a finite decimal number ("14.2", "-1e-3"); nothing else.
std::optional<double> parseNumber(const std::string& text);
}  // namespace qorax
