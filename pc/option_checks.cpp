/*
 * Builds validators for numeric options that read the text without changing it. An empty result
 * accepts the text; anything else is the error message. The second argument is the range shown in
 * the help.
 */
#include "option_checks.h"

#include <charconv>

#include "number_text.h"
#include "outside_text.h"

namespace qorax
{
CLI::Validator wholeNumber(uint64_t lowest, uint64_t highest)
{
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            uint64_t value = 0;
            const std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), value);
            // Parsing must use up the whole text, so "12x" fails, and so does "-1", as an unsigned
            // value takes no sign. 99999999999 parses in 64 bits and then fails a limit of
            // 4294967295.
            if (text.empty() || end.ec != std::errc() || end.ptr != text.data() + text.size() || value < lowest ||
                value > highest)
                return outsideText(text) + " is not a whole number from " + std::to_string(lowest) + " to " +
                       std::to_string(highest);
            return "";
        },
        std::to_string(lowest) + " to " + std::to_string(highest));
}

CLI::Validator numberFrom(double lowest)
{
    return CLI::Validator(
        [lowest](std::string& text) -> std::string {
            std::optional<double> value = parseNumber(text);
            if (!value || *value < lowest)
                return outsideText(text) + " is not a number of " + plain(lowest) + " or more";
            return "";
        },
        plain(lowest) + " or more");
}

CLI::Validator numberFromTo(double lowest, double highest)
{
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            std::optional<double> value = parseNumber(text);
            // Both ends belong to the range. "inf" and "nan" fail already in parseNumber.
            if (!value || *value < lowest || *value > highest)
                return outsideText(text) + " is not a number from " + plain(lowest) + " to " + plain(highest);
            return "";
        },
        plain(lowest) + " to " + plain(highest));
}
}  // namespace qorax
