// A measurement without a number, from an absurd but finite calibration file (the largest
// float as the directivity at 7 MHz), as the remote-control replies and the measurement
// window show it: the figures of a failed measurement, never nan or inf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

#include "screen_text.h"
#include "../windows/window_rig.h"
#include "lcd/LCD.h"
#include "osl/osl_cal.h"
#include "window/measurement.h"
#include "window/protocol.h"
#include "window_firmware.h"

using namespace vboard;

namespace
{
constexpr uint32_t kFrequency = 7000000;
constexpr uint32_t kFileA = 0x08023000; // after the six pages of the ADC-path table

// File A's record of kFrequency's grid point and its valid mark, straight into the flash
// cells as a computation would have left them.
void storeAbsurdFile(Board& board)
{
    const float record[6] = {FLT_MAX, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f}; // e00, e11, de
    const uint32_t idx = (kFrequency - 100000) / 100000;
    uint8_t* file = board.flash().cells() + (kFileA - Flash::kBase);
    std::memcpy(file + 32 * idx, record, sizeof record);
    const uint32_t valid = OSL_FILE_VALID;
    std::memcpy(file + 24, &valid, sizeof valid);
}

// The windows with file A selected, as the configuration window leaves it.
void remoteControlWithFileA()
{
    OSL_Select(0);
    PROTOCOL_Proc();
}

void measurementWithFileA()
{
    OSL_Select(0);
    MEASUREMENT_Proc();
}

TEST(NoNumber, RemoteControlRepliesWithFigures)
{
    Board board(window_firmware::looped(&remoteControlWithFileA, true));
    qorax_sim::Instrument instrument(board, window_firmware::idealInstrument("r:75"));
    storeAbsurdFile(board);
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
    // A failed measurement: Z = 0 + j0.
    EXPECT_EQ(reply, "OK\rOK\r7.000000,0.00,0.00\r7.000000,0.00,0.00\rOK\r");
    EXPECT_TRUE(board.faults().empty());
}

TEST(NoNumber, MeasurementWindowShowsFigures)
{
    const WindowKind window{"measurement", &measurementWithFileA, kMeasurementWindow.frequencyRegister};
    WindowRig rig(window);
    storeAbsurdFile(rig.board);
    rig.storeFrequency(kFrequency);
    rig.start();
    const LcdController& lcd = rig.instrument.lcd();
    ASSERT_TRUE(rig.runUntil([&] { return !readText(lcd, FONT_FRANBIG, LCD_GREEN, 0, 62).empty(); }, seconds(2)));
    rig.run(millis(500));
    const std::string rx = readText(lcd, FONT_FRANBIG, LCD_GREEN, 0, 62);
    const std::string vswr = readText(lcd, FONT_FRANBIG, LCD_CYAN, 0, 92);
    const std::string diff = readText(lcd, FONT_FRAN, LCD_WHITE, 0, 38);
    // A failed measurement: every result 0, so Z = 0 + j0 and the VSWR of a short.
    EXPECT_EQ(rx, "R: 0.0  X: 0.0");
    EXPECT_EQ(vswr, "VSWR: 1999.0");
    EXPECT_EQ(diff, "Magnitude diff 0.00 dB");
}
} // namespace
