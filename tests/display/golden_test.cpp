// Whole screens compared with the pictures kept in golden/ (see README.md to rewrite them).
#include <string>

#include "bsp/bsp.h"
#include "calibration_rig.h"
#include "display_rig.h"
#include "firmware_board.h"
#include "golden_image.h"
#include "lcd/LCD.h"
#include "lcd/font.h"
#include "tick.h"

using namespace vboard;

namespace
{
// Without noise the touch readings repeat from run to run, as an exact picture comparison needs.
TouchPanel quietPanel()
{
    TouchPanel panel;
    panel.noise = 0;
    return panel;
}

TEST(GoldenScreens, CalibrationWindowAtTheFirstTarget)
{
    CalibrationRig rig(quietPanel());
    // No tap is queued, so after a second the window is still waiting at its first target.
    rig.board.runFor(seconds(1));
    expectMatchesGolden(rig.lcd.image(), QORAX_DISPLAY_GOLDEN_DIR, "calibration-first-target");
}

TEST(GoldenScreens, CalibrationWindowAfterSaving)
{
    CalibrationRig rig(quietPanel());
    rig.tapTargets();
    expectMatchesGolden(rig.lcd.image(), QORAX_DISPLAY_GOLDEN_DIR, "calibration-saved");
}

using FontSpecimen = FirmwareBoardTest;

TEST_F(FontSpecimen, AllFourFontsOnTheScreen)
{
    LcdController& lcd = board.add<LcdController>();
    startTick();
    BSP_Init();
    LCD_Init();

    // The specimen takes the 95 printable ASCII characters, 32 to 126, and the 64 codes 0xC0 to
    // 0xFF, which hold Cyrillic letters in the firmware's single-byte text.
    std::string ascii, cyrillic;
    for (int c = 32; c < 127; c++)
        ascii += static_cast<char>(c);
    for (int c = 0xC0; c <= 0xFF; c++)
        cyrillic += static_cast<char>(c);
    // Each line of the small font takes what fits; the rest follows on the next.
    uint16_t y = 0;
    // FONT_Write returns how many characters it placed, and the next line starts from there, 17
    // pixels lower. The loop ends only because every call places at least one character.
    for (const std::string* text : {&ascii, &cyrillic})
        for (size_t from = 0; from < text->size(); y = static_cast<uint16_t>(y + 17))
            from += FONT_Write(FONT_FRAN, LCD_WHITE, LCD_BLACK, 0, y, text->c_str() + from);
    // By now y is the first free row below the small font, and the larger fonts are placed
    // relative to it.
    FONT_Write(FONT_FRANBIG, LCD_YELLOW, LCD_BLUE, 0, y, "Z = 50.0 +j12.5");
    FONT_Write(FONT_CONSBIG, LCD_RED, LCD_BLACK, 0, static_cast<uint16_t>(y + 34), "Q O R A X 1:1.5");
    FONT_Write(FONT_SDIGITS, LCD_GREEN, LCD_BLACK, 0, static_cast<uint16_t>(y + 70), "0123456789 .-+ 14.250");
    expectMatchesGolden(lcd.image(), QORAX_DISPLAY_GOLDEN_DIR, "font-sample-sheet");
}
} // namespace
