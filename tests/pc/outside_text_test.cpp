#include <gtest/gtest.h>

#include "pc/outside_text.h"

namespace qorax
{
namespace
{
TEST(OutsideText, KeepsPrintableTextAndWellFormedUtf8AndEscapesEveryOtherByte)
{
    const struct
    {
        std::string text, shown;
    } cases[] = {
        {"AA-170 201", "AA-170 201"},
        {"größe µH", "größe µH"},
        {"\xE2\x82\xAC \xF0\x9F\x93\xA1", "\xE2\x82\xAC \xF0\x9F\x93\xA1"},
        {"\xB0", "\\xB0"},
        {"a\x1B[2Jb", "a\\x1B[2Jb"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\n\t\x7F", "\\x0D\\x0A\\x09\\x7F"},
        {"\xC2\x9B" "31m", "\\xC2\\x9B31m"},          // C1 CSI, a terminal's ESC [
        {"\xC0\xAF", "\\xC0\\xAF"},                 // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},        // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // beyond U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                 // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(outsideText(c.text), c.shown);
}

TEST(OutsideText, CutsALongTextSayingHowLongItWas)
{
    EXPECT_EQ(outsideText(std::string(40000, 'x'), 5), "xxxxx... (40000 bytes in all)");
    EXPECT_EQ(outsideText("12345", 5), "12345");
    // A character the cut would split is escaped, not split.
    EXPECT_EQ(outsideText("abcd\xC3\xB6", 5), "abcd\\xC3... (6 bytes in all)");
}
} // namespace
} // namespace qorax
