// Runs in a process of its own: the attributes are checked as they are at
// start-up, before any other test could set them.

#include "fake_lcd.h"
#include "font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(FontPrintfDefaults, DrawFranWhiteOnBlack)
{
    fake_lcd::reset(LCD_GRAY);
    FONT_Write(FONT_FRAN, LCD_WHITE, LCD_BLACK, 10, 20, "A1");
    const std::vector<LCDColor> expected = fake_lcd::screen();
    ASSERT_NE(std::count(expected.begin(), expected.end(), LCD_WHITE), 0);
    fake_lcd::reset(LCD_GRAY);

    EXPECT_EQ(FONT_Printf(10, 20, "A%d", 1), 2);
    EXPECT_EQ(fake_lcd::screen(), expected);
}
