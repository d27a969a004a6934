// A measurement without a number, from an absurd but finite calibration file (the largest
// float as the directivity at 7 MHz), as the remote-control replies and the measurement
// window show it: the figures of a failed measurement, never nan or inf.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "lcd/LCD.h"
#include "osl/osl_cal.h"
#include "rig.h"
#include "sim/storage_map.h"
#include "window/measurement.h"
#include "window/protocol.h"

using namespace vboard;

namespace
{
constexpr uint32_t kFrequency = 7000000;
constexpr uint32_t kFileA = qorax_storage::kCalibrationFiles[0];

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
    Rig rig(idealRig("r:75", &remoteControlWithFileA));
    storeAbsurdFile(rig.board);
    rig.start();
    ASSERT_TRUE(rig.knock());
    // A failed measurement: Z = 0 + j0.
    EXPECT_EQ(rig.exchange("fq7000000\rsw0\rfrx1\r", 5), "OK\rOK\r7.000000,0.00,0.00\r7.000000,0.00,0.00\rOK\r");
}

TEST(NoNumber, MeasurementWindowShowsFigures)
{
    Rig rig(idealRig("r:75", &measurementWithFileA));
    storeAbsurdFile(rig.board);
    rig.settings().setMeasurementHz(kFrequency);
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return !rig.text(FONT_FRANBIG, LCD_GREEN, 0, 62).empty(); }, seconds(5)));
    rig.run(millis(500));
    // A failed measurement: every result 0, so Z = 0 + j0 and the VSWR of a short.
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_GREEN, 0, 62), "R: 0.0  X: 0.0");
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_CYAN, 0, 92), "VSWR: 1999.0");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_WHITE, 0, 38), "Magnitude diff 0.00 dB");
}
} // namespace
