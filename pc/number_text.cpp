/*
 * Converts between doubles and text through to_chars and from_chars, which ignore the locale.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>

namespace qorax
{
namespace
{
template <typename... Format>
std::string toText(double value, Format... format)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // The largest double has 309 digits before the point in fixed form, which leaves room for a
    // sign, the point and some 89 decimals.
    char buffer[400];
    std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::string(buffer, end.ptr);
}
}  // namespace

std::string fixed(double value, int decimals)
{
    return toText(value, std::chars_format::fixed, decimals);
}

std::string significant(double value, int digits)
{
    return toText(value, std::chars_format::general, digits);
}

std::string plain(double value) { return toText(value); }

std::optional<double> parseNumber(const std::string& text)
{
    // from_chars takes no leading '+', which some programs write.
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    std::from_chars_result result = std::from_chars(begin, end, value);
    // The end test refuses trailing text such as "14.2x"; the finite test is needed because
    // from_chars also reads "inf" and "nan".
    if (begin == end || result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
}  // namespace qorax
