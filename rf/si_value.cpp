/*
 * Reads decimal numbers, with or without an SI suffix, and prints quantities with one. Both
 * parsers first measure the number by its spelling with decimalLength() and then let strtod
 * convert it, so strtod sees nothing but plain decimals; finite() turns an overflow into no value.
 * Parsing and printing share kPrefixes.
 */
#include "rf/si_value.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rf
{
namespace
{
struct Prefix
{
    char symbol;
    int exponent;
};

// Ascending order matters: formatQuantity() keeps the last entry that fits and starts from index
// 4, the one without a symbol.
constexpr std::array<Prefix, 8> kPrefixes{{
    {'p', -12},
    {'n', -9},
    {'u', -6},
    {'m', -3},
    {'\0', 0},
    {'k', 3},
    {'M', 6},
    {'G', 9},
}};

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Length of the plain decimal number at the start of text, 0 if there is none. strtod
// alone would also take blanks, hex, "inf" and "nan".
size_t decimalLength(const std::string& text)
{
    size_t i = 0;
    auto skipDigits = [&] {
        size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = skipDigits();
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        // An e counts only with digits after it: "1e-6" has length 4, "1e" has length 1.
        size_t mantissaEnd = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (skipDigits() == 0)
            return mantissaEnd;
    }
    return i;
}

// "1e999" is written like a number but is none a double can hold.
std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
}  // namespace

std::optional<double> parseDecimal(const std::string& text)
{
    if (text.empty() || decimalLength(text) != text.size())
        return std::nullopt;
    return finite(std::strtod(text.c_str(), nullptr));
}

std::optional<double> parseSiValue(const std::string& text)
{
    size_t length = decimalLength(text);
    if (length == 0 || text.size() > length + 1)
        return std::nullopt;
    double value = std::strtod(text.substr(0, length).c_str(), nullptr);
    if (text.size() == length)
        return finite(value);
    // The '\0' entry stands for no suffix, so a NUL character in the text must not match it.
    for (const Prefix& prefix : kPrefixes)
        if (prefix.symbol != '\0' && prefix.symbol == text[length])
            return finite(value * std::pow(10.0, prefix.exponent));
    return std::nullopt;
}

std::string formatQuantity(double value, const std::string& unit)
{
    // The factor 0.9995 moves up what would round to 1000: 999.6 Hz becomes "1 kHz", not "1e+03
    // Hz". Zero and anything below the p range keep the plain entry.
    const Prefix* chosen = &kPrefixes[4];
    if (!unit.empty())
        for (const Prefix& prefix : kPrefixes)
            if (std::fabs(value) >= std::pow(10.0, prefix.exponent) * 0.9995)
                chosen = &prefix;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", value / std::pow(10.0, chosen->exponent));
    std::string text(buffer);
    if (unit.empty())
        return text;
    text += ' ';
    if (chosen->symbol != '\0')
        text += chosen->symbol;
    return text + unit;
}
}  // namespace rf
