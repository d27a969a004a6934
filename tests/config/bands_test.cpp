// The PC program's copy of the bands (rf/analyzer_bands.h) against the firmware's own
// (Src/bands.h) and the grid the firmware's calibration reads.
#include <gtest/gtest.h>

#include "bands.h"
#include "osl/osl_cal.h"
#include "rf/analyzer_bands.h"

namespace
{
TEST(Bands, ThePcProgramsCopyIsTheFirmwares)
{
    EXPECT_EQ(rf::kLowBandMinHz, BAND_LOW_MIN_HZ);
    EXPECT_EQ(rf::kLowBandMaxHz, BAND_LOW_MAX_HZ);
    EXPECT_EQ(rf::kHighBandMinHz, BAND_HIGH_MIN_HZ);
    EXPECT_EQ(rf::kHighBandMaxHz, BAND_HIGH_MAX_HZ);
    EXPECT_EQ(rf::kGridStepHz, BAND_GRID_STEP_HZ);
}

// Each edge is tried with its neighbours 1 Hz to either side, so an off-by-one in either range
// test shows. A negative index from GetIndexForFreq means the frequency is not covered.
TEST(Bands, TheCalibrationGridHoldsWhatThePcProgramCallsCovered)
{
    const uint32_t edges[] = {BAND_LOW_MIN_HZ, BAND_LOW_MAX_HZ, BAND_HIGH_MIN_HZ, BAND_HIGH_MAX_HZ};
    for (uint32_t edge : edges)
        for (uint32_t hz : {edge - 1, edge, edge + 1})
            EXPECT_EQ(rf::inCalibrationBands(hz), GetIndexForFreq(hz) >= 0) << hz << " Hz";
}

// The two bands share one run of indices: the entry after the low band's last is the high band's
// first. An index just past the end yields 0, not a frequency.
TEST(Bands, TheGridRunsInStepsFromBandEdgeToBandEdge)
{
    EXPECT_EQ(GetCalFreqByIdx(0), BAND_LOW_MIN_HZ);
    EXPECT_EQ(GetCalFreqByIdx(GetIndexForFreq(BAND_LOW_MAX_HZ)), BAND_LOW_MAX_HZ);
    EXPECT_EQ(GetCalFreqByIdx(GetIndexForFreq(BAND_LOW_MAX_HZ) + 1), BAND_HIGH_MIN_HZ);
    EXPECT_EQ(GetCalFreqByIdx(OSL_TOTAL_ENTRIES - 1), BAND_HIGH_MAX_HZ);
    EXPECT_EQ(GetCalFreqByIdx(OSL_TOTAL_ENTRIES), 0u);
    for (int i = 1; i < OSL_TOTAL_ENTRIES; ++i)
    {
        // The step into the high band spans the gap between the bands, so that one index is exempt
        // from the spacing check.
        if (GetCalFreqByIdx(i) != BAND_HIGH_MIN_HZ)
        {
            EXPECT_EQ(GetCalFreqByIdx(i) - GetCalFreqByIdx(i - 1), BAND_GRID_STEP_HZ) << i;
        }
    }
}
}  // namespace
