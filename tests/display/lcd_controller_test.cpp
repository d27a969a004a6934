// The display controller model on its own, driven straight through its bus: it is the
// yardstick of the driver tests, so its address counter, read latch, reset and picture
// are checked against the controllers' published behaviour here.
#include <gtest/gtest.h>

#include <vector>

#include "bare_board.h"
#include "display_rig.h"
#include "chips/lcd_controller.h"

using namespace vboard;

namespace
{
bool isSsd(LcdControllerType type) { return type == LcdControllerType::Ssd1289; }

class LcdControllerModel : public ::testing::TestWithParam<LcdControllerType>
{
protected:
    LcdControllerModel() : lcd(board.add<LcdController>(GetParam()))
    {
        // PE1 is the reset line, and the bus is shut while it is low. this is passed as the
        // driver's identity, and the reset test uses the same one to move the line again.
        board.gpio('E').drive(1, Drive::High, this); // out of reset
    }

    void write(uint16_t index, uint16_t value)
    {
        // The first argument selects index or data: the index goes first and stays selected, so
        // that further data accesses need no new one.
        lcd.busWrite(false, index);
        lcd.busWrite(true, value);
    }
    uint16_t read(uint16_t index)
    {
        lcd.busWrite(false, index);
        return lcd.busRead(true);
    }
    void setEntryMode(uint16_t bits)
    {
        // The fixed bits differ by family while the direction bits sit in the same places: 0x30 is
        // written as 0x6070 on the SSD1289 and as 0x1030 on the others.
        write(ssd() ? ssd1289::EntryMode::reg.offset : ili932x::EntryMode::reg.offset,
              (uint16_t)(bits | (ssd() ? 0x6040 : 0x1000)));
    }
    void setWindow(int h0, int h1, int v0, int v1)
    {
        if (ssd())
        {
            using namespace ssd1289;
            // The SSD1289 packs both columns into one register, end in the high byte: 10 to 12
            // becomes 0x0C0A. The ILI932x has a register for each edge.
            write(HorizontalRam::reg.offset, (uint16_t)(HorizontalRam::HEA.of(h1) | HorizontalRam::HSA.of(h0)));
            write(kVerticalRamStart.offset, (uint16_t)v0);
            write(kVerticalRamEnd.offset, (uint16_t)v1);
        }
        else
        {
            using namespace ili932x;
            write(kWindowHStart.offset, (uint16_t)h0);
            write(kWindowHEnd.offset, (uint16_t)h1);
            write(kWindowVStart.offset, (uint16_t)v0);
            write(kWindowVEnd.offset, (uint16_t)v1);
        }
    }
    void setCursor(int h, int v)
    {
        write(ssd() ? ssd1289::kGramX.offset : ili932x::kGramHorizontal.offset, (uint16_t)h);
        write(ssd() ? ssd1289::kGramY.offset : ili932x::kGramVertical.offset, (uint16_t)v);
    }
    void turnOn()
    {
        // The ILI932x names serve both families, whose register numbers agree here. Reset undoes
        // these writes, so they must be repeated after it.
        write(ili932x::StartOscillation::reg.offset, ili932x::StartOscillation::OSC.mask());
        write(ili932x::PowerControl1::reg.offset, 0); // awake; SSD1289's sleep mode alike
        write(ili932x::DisplayControl1::reg.offset, 0x0133);
    }
    bool ssd() const { return isSsd(GetParam()); }

    BareBoard board;
    LcdController& lcd;
};

TEST_P(LcdControllerModel, AddressCounterFollowsTheEntryModeAndWrapsInsideTheWindow)
{
    // A window of three columns (h 10..12) by two lines (v 20..21); six writes fill it
    // from the corner the directions start at, the seventh goes back to that corner.
    struct Case
    {
        const char* name;
        uint16_t mode; // AM bit 3, h increment bit 4, v increment bit 5
        std::vector<std::pair<int, int>> order;
    };
    // Each order starts at the corner the directions lead away from: mode 0x18 has AM and h
    // increment set and v increment clear, so it begins at h 10, v 21, steps v down to 20 and then
    // moves to h 11.
    const Case cases[] = {
        {"h up, then v up", 0x30, {{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}},
        {"h up, then v down", 0x10, {{10, 21}, {11, 21}, {12, 21}, {10, 20}, {11, 20}, {12, 20}}},
        {"h down, then v up", 0x20, {{12, 20}, {11, 20}, {10, 20}, {12, 21}, {11, 21}, {10, 21}}},
        {"h down, then v down", 0x00, {{12, 21}, {11, 21}, {10, 21}, {12, 20}, {11, 20}, {10, 20}}},
        {"v up first, then h up", 0x38, {{10, 20}, {10, 21}, {11, 20}, {11, 21}, {12, 20}, {12, 21}}},
        {"v down first, then h up", 0x18, {{10, 21}, {10, 20}, {11, 21}, {11, 20}, {12, 21}, {12, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setEntryMode(c.mode);
        setWindow(10, 12, 20, 21);
        setCursor(c.order[0].first, c.order[0].second);
        lcd.busWrite(false, LcdController::kGramRegister);
        // The value written is the write's number, so a wrong step shows as a wrong number in a
        // cell.
        for (uint16_t n = 1; n <= 6; n++)
            lcd.busWrite(true, n);
        for (uint16_t n = 1; n <= 6; n++)
            EXPECT_EQ(lcd.gram(c.order[n - 1].first, c.order[n - 1].second), n) << "write " << n;
        // The seventh write must replace the 1 in the starting cell.
        lcd.busWrite(true, 7);
        EXPECT_EQ(lcd.gram(c.order[0].first, c.order[0].second), 7u) << "wrap to the first corner";
    }
}

TEST_P(LcdControllerModel, GramReadsAreOneBehindThroughTheLatch)
{
    setEntryMode(0x30);
    setCursor(5, 7);
    lcd.busWrite(false, LcdController::kGramRegister);
    lcd.busWrite(true, 0xA5A5);
    lcd.busWrite(true, 0x5A5A);

    // The cursor goes back to the start, since the writes moved it on to (7, 7). The first read
    // returns what the latch held, the second the cell at (5, 7) and the third the one at (6, 7).
    setCursor(5, 7);
    lcd.busWrite(false, LcdController::kGramRegister);
    EXPECT_NE(lcd.busRead(true), 0xA5A5) << "the first read only fills the latch";
    EXPECT_EQ(lcd.busRead(true), 0xA5A5);
    EXPECT_EQ(lcd.busRead(true), 0x5A5A);
}

TEST_P(LcdControllerModel, RegistersReadBackAndRegisterZeroIsTheDeviceCode)
{
    write(0x03, 0x1234);
    EXPECT_EQ(read(0x03), 0x1234);
    EXPECT_EQ(read(0x00), ssd() ? 0x8989 : GetParam() == LcdControllerType::Ili9320 ? 0x9320 : 0x9325);
}

TEST_P(LcdControllerModel, ResetLineClearsTheRegistersAndShutsTheBus)
{
    turnOn();
    ASSERT_TRUE(lcd.displayOn());
    // The count is kept to show that a write during reset is neither stored nor logged.
    const size_t recorded = lcd.registerWrites().size();

    board.gpio('E').drive(1, Drive::Low, this);
    EXPECT_FALSE(lcd.displayOn());
    EXPECT_EQ(lcd.reg(0x07), 0u);
    write(0x07, 0x0133);
    EXPECT_EQ(lcd.reg(0x07), 0u);
    EXPECT_EQ(read(0x00), 0u);
    EXPECT_EQ(lcd.registerWrites().size(), recorded);

    board.gpio('E').drive(1, Drive::High, this);
    EXPECT_FALSE(lcd.displayOn()) << "the oscillator has to be started again";
    turnOn();
    EXPECT_TRUE(lcd.displayOn());
}

INSTANTIATE_TEST_SUITE_P(Controllers, LcdControllerModel,
                         ::testing::Values(LcdControllerType::Ili9320, LcdControllerType::Ili9325,
                                           LcdControllerType::Ssd1289),
                         controllerName);

TEST(LcdControllerPicture, ScanDirectionsOtherThanTheMountingsMirrorThePicture)
{
    // The last GRAM line's first pixel is the screen's top-left corner as mounted.
    struct Case
    {
        const char* name;
        LcdControllerType type;
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        int x, y;
    };
    // A GRAM line is a screen column and a GRAM column a screen row, so reversing the source moves
    // the pixel from (0, 0) to (0, 239) and reversing the gate moves it to (319, 0). Each reversed
    // case differs from its mounted one in a single bit: bit 8 of 0x01 or bit 15 of 0x60 on the
    // ILI932x, bit 14 or bit 9 of 0x01 on the SSD1289.
    const Case cases[] = {
        {"ILI932x as mounted", LcdControllerType::Ili9325, {{0x01, 0x0100}, {0x60, 0xA700}}, 0, 0},
        {"ILI932x source reversed", LcdControllerType::Ili9325, {{0x01, 0x0000}, {0x60, 0xA700}}, 0, 239},
        {"ILI932x gate reversed", LcdControllerType::Ili9320, {{0x01, 0x0100}, {0x60, 0x2700}}, 319, 0},
        {"SSD1289 as mounted", LcdControllerType::Ssd1289, {{0x01, 0x2B3F}}, 0, 0},
        {"SSD1289 source reversed", LcdControllerType::Ssd1289, {{0x01, 0x6B3F}}, 0, 239},
        {"SSD1289 gate reversed", LcdControllerType::Ssd1289, {{0x01, 0x293F}}, 319, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BareBoard board;
        LcdController& lcd = board.add<LcdController>(c.type);
        // Never given a value; its address identifies who drives the pin.
        int owner;
        board.gpio('E').drive(1, Drive::High, &owner);
        auto write = [&](uint16_t index, uint16_t value) {
            lcd.busWrite(false, index);
            lcd.busWrite(true, value);
        };
        for (const auto& [index, value] : c.writes)
            write(index, value);
        write(isSsd(c.type) ? 0x4E : 0x20, 0);
        write(isSsd(c.type) ? 0x4F : 0x21, 319);
        write(LcdController::kGramRegister, 0xF800);
        // The display has not been switched on here: content is expected to show GRAM through the
        // scan setting regardless.
        EXPECT_EQ(lcd.content(c.x, c.y), 0xF800);
    }
}

TEST(LcdControllerPicture, TheScreenIsDarkUnlessDisplayAndBacklightAreOn)
{
    // The strap selects the active level of PB5.
    struct Case
    {
        bool activeHigh;
        bool pb5;
        bool displayOn;
        bool lit;
    };
    // lit needs both PB5 at the strap's level and the display on; the last case has the right
    // level and stays dark because of the display.
    const Case cases[] = {
        {false, false, true, true}, {false, true, true, false}, {true, true, true, true},
        {true, false, true, false}, {false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "active high " << c.activeHigh << ", PB5 " << c.pb5 << ", display on "
                                        << c.displayOn);
        BareBoard board;
        LcdControllerOptions options;
        options.backlightActiveHigh = c.activeHigh;
        LcdController& lcd = board.add<LcdController>(options);
        int owner;
        board.gpio('E').drive(1, Drive::High, &owner);
        board.gpio('B').drive(5, c.pb5 ? Drive::High : Drive::Low, &owner);
        for (auto [index, value] : {std::pair<uint16_t, uint16_t>{0x00, 1}, {0x01, 0x0100}, {0x60, 0xA700},
                                    {0x07, c.displayOn ? 0x0133 : 0x0101}, {0x20, 0}, {0x21, 319}, {0x22, 0xFFFF}})
        {
            lcd.busWrite(false, index);
            lcd.busWrite(true, value);
        }
        EXPECT_EQ(lcd.backlightOn(), c.activeHigh == c.pb5);
        // A dark screen turns the pixel black in the image although GRAM holds white.
        EXPECT_EQ(lcd.image().pixel(0, 0)[0], c.lit ? 255 : 0);
    }
}
} // namespace
