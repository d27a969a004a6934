// The parts of a sweep that need no instrument: frequencies typed by people, the frx runs
// that hit the requested points, and the spread of repeated readings.
#include <gtest/gtest.h>

#include <cmath>

#include "pc/frequency.h"
#include "pc/quantities.h"
#include "pc/reading_stats.h"
#include "pc/sweep_plan.h"

namespace qorax
{
namespace
{
TEST(Frequency, SuffixesAndRefusals)
{
    // Both k and K mean a thousand, and a bare number is in hertz. A refusal becomes -1 in the
    // comparison below, which equals none of these values, so it shows up as a failure.
    const std::pair<const char*, double> good[] = {
        {"7.1M", 7.1e6}, {"7100k", 7.1e6}, {"7100000", 7.1e6}, {"1.5G", 1.5e9}, {"100K", 1e5}, {"2e6", 2e6}};
    for (const auto& [text, hz] : good)
        EXPECT_DOUBLE_EQ(parseFrequency(text).value_or(-1), hz) << text;
    // Beyond plain nonsense, these cover a suffix without a number, a decimal comma, a space
    // before the suffix, the words strtod would accept as numbers, and a value too large for a
    // double.
    for (const char* bad : {"", "M", "-1M", "7.1X", "7,1M", "nan", "inf", "7.1 M", "1e999"})
        EXPECT_FALSE(parseFrequency(bad)) << bad;
}

TEST(Frequency, CalibrationGridEdges)
{
    // The grid has two stretches, 100 kHz to 55 MHz and 143 to 148 MHz, with their ends included:
    // 1 Hz outside any of those ends is not covered.
    const std::pair<double, bool> cases[] = {{99999, false},     {100000, true},     {55000000, true},
                                             {55000001, false},  {142999999, false}, {143000000, true},
                                             {148000000, true},  {148000001, false}, {160000000, false}};
    for (const auto& [hz, covered] : cases)
        EXPECT_EQ(calibrationGridCovers(hz), covered) << hz;
}

// Lists the frequencies a plan would measure, in plan order. A point repeated where two segments
// meet stays in the list, so the count check in the test below catches it. The product is taken in
// double, out of reach of integer overflow.
std::vector<double> frequenciesOf(const std::vector<Segment>& plan)
{
    std::vector<double> hz;
    for (const Segment& s : plan)
        for (uint32_t i = 0; i < s.count; ++i)
            hz.push_back(s.startHz + static_cast<double>(i) * s.stepHz);
    return hz;
}

TEST(SweepPlan, EveryPointWithinHalfAHertz)
{
    struct Case
    {
        uint32_t start, stop, points;
        size_t segments;  // 0: not checked
    } cases[] = {
        {1000000, 30000000, 30, 1},  // 1 MHz steps: one frx
        {14000000, 14350000, 101, 1},
        {1000000, 30000000, 7, 0},   // 4833333.33 Hz steps
        {100000, 160000000, 1000, 0},
        {7000000, 7000002, 3, 1},
        {7000000, 7000001, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.stop));
        const std::vector<Segment> plan = planSweep(c.start, c.stop, c.points);
        const std::vector<double> hz = frequenciesOf(plan);
        ASSERT_EQ(hz.size(), c.points);
        // The ideal point is computed afresh from the ends, so rounding errors that add up along a
        // segment are caught. For 1 to 30 MHz in 7 points the second point is 5833333.33 Hz;
        // 5833333 is 0.33 Hz off and passes. The division needs at least 2 points, hence the
        // separate test for one.
        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_LE(std::abs(hz[i] - (c.start + (c.stop - c.start) * double(i) / (c.points - 1))), 0.5) << i;
        if (c.segments)
        {
            EXPECT_EQ(plan.size(), c.segments);
        }
    }
}

TEST(SweepPlan, OnePoint)
{
    // Start and stop coincide and there are no intervals, so a step worked out as span over points
    // - 1 would divide by zero.
    const std::vector<Segment> plan = planSweep(7100000, 7100000, 1);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].startHz, 7100000u);
    EXPECT_EQ(plan[0].count, 1u);
}

TEST(RepeatedReadings, MeanAndSpreadOfReflection)
{
    // |Γ| 0.5 +- 0.1 and phases 170 and -170 degrees: their mean is 180, not 0.
    const std::vector<std::complex<double>> z = {impedance(std::polar(0.4, 170 * M_PI / 180)),
                                                 impedance(std::polar(0.6, -170 * M_PI / 180))};
    const Reading r = combineReadings(7e6, z, 50);
    const std::complex<double> gamma = reflection(r.z);
    // Magnitude and phase are averaged separately. The mean of the two complex values would have a
    // magnitude of 0.4927 and a phase near -178 degrees.
    EXPECT_NEAR(std::abs(gamma), 0.5, 1e-9);
    // The sign is dropped because 180 and -180 degrees are the same direction.
    EXPECT_NEAR(std::abs(phaseDeg(gamma)), 180, 1e-9);
    EXPECT_NEAR(r.gammaMagStdDev, 0.1 * std::sqrt(2.0), 1e-9);  // sample deviation of 0.4, 0.6
    // The deviations are 10 degrees either side of 180, giving sqrt(200 / 1) = 14.14. Taken as
    // plain numbers, 170 and -170 would give about 240.
    EXPECT_NEAR(r.gammaPhaseStdDevDeg, 10 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(r.hz, 7e6);
}

TEST(RepeatedReadings, OneReadingHasNoSpread)
{
    // A sample deviation divides by n - 1, which is 0 here, so the spread must be set to 0 and not
    // come out as NaN. The impedance is compared exactly: a lone reading comes back unchanged.
    const Reading r = combineReadings(7e6, {{75, 10}}, 50);
    EXPECT_EQ(r.z, std::complex<double>(75, 10));
    EXPECT_EQ(r.gammaMagStdDev, 0);
    EXPECT_EQ(r.gammaPhaseStdDevDeg, 0);
}
}  // namespace
}  // namespace qorax
