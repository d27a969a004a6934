// The generator window: its stored frequency, the test signal and the raw readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "golden_image.h"
#include "lcd/LCD.h"
#include "window_rig.h"

using namespace vboard;

namespace
{
constexpr int kMagnitudesTop = 100, kMagnitudesBottom = 117; // the first line of readings

WindowRig& started(WindowRig& rig, uint32_t hz)
{
    // The frequency must be stored before the start, since the window picks it up on entry.
    rig.storeFrequency(hz);
    rig.start();
    return rig;
}

TEST(GeneratorWindow, StoredFrequencyIsUsedOrReplacedByTheDefaultAtOnce)
{
    struct Case
    {
        uint32_t stored, used;
    };
    // A stored value is kept when it lies within 100 kHz to 148 MHz and on the 5 kHz grid. 7002000
    // is in range but off the grid, so it is replaced like the values outside the limits.
    const Case cases[] = {
        {7000000, 7000000},    {100000, 100000},     {148000000, 148000000}, {14005000, 14005000},
        {7002000, 14000000},   {99995, 14000000},    {150000000, 14000000},  {148005000, 14000000},
        {0, 14000000},         {0xFFFFFFFF, 14000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        WindowRig rig(kGeneratorWindow);
        started(rig, c.stored);
        // Read before the window runs any further: the default must already have overwritten the
        // bad value in storage.
        EXPECT_EQ(rig.storedFrequency(), c.used);
        rig.run(millis(300));
        EXPECT_NEAR(rig.outputHz(), c.used, 1.0) << "the test signal";
    }
}

TEST(GeneratorWindow, LeavingSwitchesBothOutputsOff)
{
    WindowRig rig(kGeneratorWindow);
    started(rig, 7000000);
    rig.run(millis(300));
    // Guards the checks below: without a running signal, finding the outputs off after the exit
    // would prove nothing.
    ASSERT_TRUE(rig.instrument.synth().output(1).enabled);
    rig.tap(300, 121);
    ASSERT_EQ(rig.exits(), 1);
    EXPECT_FALSE(rig.instrument.synth().output(0).enabled);
    EXPECT_FALSE(rig.instrument.synth().output(1).enabled);
}

TEST(GeneratorWindow, FrequencyLineIsCentred)
{
    for (uint32_t hz : {100000u, 14005000u, 148000000u})
    {
        SCOPED_TRACE(hz);
        WindowRig rig(kGeneratorWindow);
        started(rig, hz);
        rig.run(millis(100));
        // Starting values outside the screen let any red pixel replace them; right stays -1 if
        // there is none.
        int left = 320, right = -1;
        for (int y = 40; y < 70; y++)
            for (int x = 0; x < 320; x++)
                if (rig.pixel(x, y) == LCD_RED)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no frequency line";
        // Comparing the sum with twice the centre avoids halving: a line from 100 to 221 gives
        // 321, half a pixel off. The limit of 2 allows one pixel either way.
        EXPECT_LE(std::abs(left + right - 2 * 160), 2) << "from " << left << " to " << right;
    }
}

TEST(GeneratorWindow, ShowsTheFrequencyAndTheRawReadings)
{
    // Z + 43 = 103 + j9.4 ohm: ratio 1.10 (0.83 dB), phase 5.2 degrees.
    WindowRig rig(kGeneratorWindow, "rlc:series,r=60,l=106.8n");
    started(rig, 14005000);
    // A white pixel on row 145 is the sign that readings are being drawn; the extra 50 ms
    // afterwards lets the rest of the text appear.
    ASSERT_TRUE(rig.runUntil(
        [&] {
            for (int x = 0; x < 320; x++)
                if (rig.pixel(x, 145) == LCD_WHITE)
                    return true;
            return false;
        },
        seconds(1)))
        << "no readings";
    rig.run(millis(50));
    // The magnitudes in mV carry noise in their last digit: that line is only looked for.
    RgbImage image = rig.instrument.lcd().image();
    bool magnitudes = false;
    for (int y = kMagnitudesTop; y <= kMagnitudesBottom; y++)
        for (int x = 0; x < image.width; x++)
        {
            // The live screen is tested while the copy is blanked, so clearing pixels cannot hide
            // the text being looked for. The reference image has to be black in this band too.
            magnitudes |= rig.pixel(x, y) == LCD_WHITE;
            std::fill_n(image.pixel(x, y), 3, 0);
        }
    // With the band blanked, the image comparison cannot notice a missing magnitude line, so its
    // presence is checked here.
    EXPECT_TRUE(magnitudes);
    expectMatchesGolden(image, QORAX_WINDOWS_GOLDEN_DIR, "generator-readings");
}
} // namespace
