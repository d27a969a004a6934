// A measurement without a number, from an absurd but finite ADC-path entry (the largest
// float as its gain), as the remote-control replies and the measurement window show it:
// figures only, never nan or inf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <regex>
#include <string>

#include "../panoramic/screen_text.h"
#include "../windows/window_rig.h"
#include "lcd/LCD.h"
#include "osl/osl_cal.h"
#include "window/protocol.h"
#include "window_firmware.h"

using namespace vboard;

namespace
{
constexpr uint32_t kFrequency = 7000000;
constexpr uint32_t kStorage = 0x08020000; // the ADC-path table opens the storage section

// The entry of kFrequency's grid point, straight into the flash cells as a scan left it.
void storeAbsurdAdcEntry(Board& board)
{
    const float entry[2] = {FLT_MAX, 0.0f};
    const uint32_t idx = (kFrequency - 100000) / 100000;
    std::memcpy(board.flash().cells() + (kStorage - Flash::kBase) + 8 * idx, entry, sizeof entry);
}

TEST(NoNumber, RemoteControlRepliesWithFigures)
{
    Board board(window_firmware::looped(&PROTOCOL_Proc, true));
    qorax_sim::Instrument instrument(board, window_firmware::idealInstrument("r:75"));
    storeAbsurdAdcEntry(board);
    board.boot();
    Usart3& serial = instrument.serial();
    for (int i = 0; i < 50 && serial.transmitted().empty(); i++)
    {
        serial.receive("\r");
        board.runFor(millis(100));
    }
    ASSERT_EQ(serial.transmittedText(), "ERROR\r");
    serial.clearTransmitted();

    serial.receive("fq7000000\rsw0\rfrx1\r");
    const auto replies = [&] {
        const std::string text = serial.transmittedText();
        return std::count(text.begin(), text.end(), '\r');
    };
    board.runUntil([&] { return replies() >= 5; }, seconds(10));
    board.runFor(millis(30));
    const std::string reply = serial.transmittedText();
    EXPECT_TRUE(std::regex_match(reply, std::regex("OK\rOK\r(7\\.000000,-?\\d+\\.\\d{2},-?\\d+\\.\\d{2}\r){2}OK\r")))
        << reply;
    EXPECT_TRUE(board.faults().empty());
}

TEST(NoNumber, MeasurementWindowShowsFigures)
{
    WindowRig rig(kMeasurementWindow);
    storeAbsurdAdcEntry(rig.board);
    rig.storeFrequency(kFrequency);
    rig.start();
    const LcdController& lcd = rig.instrument.lcd();
    ASSERT_TRUE(rig.runUntil([&] { return !readText(lcd, FONT_FRANBIG, LCD_GREEN, 0, 62).empty(); }, seconds(2)));
    rig.run(millis(500));
    const std::string rx = readText(lcd, FONT_FRANBIG, LCD_GREEN, 0, 62);
    const std::string vswr = readText(lcd, FONT_FRANBIG, LCD_CYAN, 0, 92);
    const std::string diff = readText(lcd, FONT_FRAN, LCD_WHITE, 0, 38);
    EXPECT_TRUE(std::regex_match(rx, std::regex(R"(R: -?\d+\.\d  X: -?\d+\.\d)"))) << rx;
    EXPECT_TRUE(std::regex_match(vswr, std::regex(R"(VSWR: \d+\.\d)"))) << vswr;
    EXPECT_TRUE(std::regex_match(diff, std::regex(R"(Magnitude diff -?\d+\.\d\d dB)"))) << diff;
}
} // namespace
