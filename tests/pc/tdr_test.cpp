/*
 * Checks the conversion of a sweep into distance along a line, as echoes by timeDomain() and as
 * impedance by impedanceProfile(), then both through the program's tdr command. The loads are
 * lines of known length and velocity factor, so the expected distances follow from their
 * parameters, with the resolution as the usual tolerance. Echoes work on any evenly spaced sweep,
 * though a narrow one is flagged; the impedance view also needs the sweep to start near 0 Hz.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "input_error.h"
#include "known_loads.h"
#include "program_run.h"
#include "pc/tdr.h"
#include "temp_path.h"

namespace qorax
{
namespace
{
TEST(Tdr, OpenLineAtItsLength)
{
    struct Case
    {
        const char* name;
        OpenLine line;
        double startHz;
        double stopHz;
        int points;
        // At 144 MHz neighbouring float values are 16 Hz apart, so the steps of about 41667 Hz
        // come out slightly unequal. The check for even spacing has to let that pass.
        bool singlePrecision = false;  // frequencies as the instrument prints them
    } cases[] = {
        {"12 m lossless", {12, 0.66}, 1e6, 101e6, 201},
        {"30 m lossy coax", {30, 0.8, 50, 0.02}, 0.5e6, 60e6, 300},
        {"5 m, 75 ohm line: the port's mismatch shows too", {5, 0.85, 75, 0.01}, 1e6, 160e6, 401},
        {"40 m from an instrument's 101 points", {40, 0.66}, 1e6, 31e6, 101},
        {"100 m in the 2 m band, in single precision", {100, 0.66}, 144e6, 148e6, 97, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sweep sweep = sweepOf(c.line, c.startHz, c.stopHz, c.points);
        if (c.singlePrecision)
            for (Reading& p : sweep.points)
                p.hz = static_cast<float>(p.hz);
        const TdrResponse r = timeDomain(sweep, c.line.vf);
        const double span = c.stopHz - c.startHz;
        // Hann widens the band's c vf / (2 span) twofold.
        EXPECT_NEAR(r.resolutionM, kTestLight * c.line.vf / (2 * span) * 2, r.resolutionM * 0.02);
        ASSERT_FALSE(r.peaks.empty());
        // The open end: the strongest echo away from the port.
        TdrPeak end{0, 0};
        // Peaks within one resolution of 0 belong to the port and are skipped. If none is left,
        // the end stays at 0 m and the next check fails.
        for (const TdrPeak& p : r.peaks)
            if (p.distanceM > r.resolutionM && p.gamma > end.gamma)
                end = p;
        EXPECT_NEAR(end.distanceM, c.line.metres, r.resolutionM);
        if (c.line.ohms == 50)
        {
            // A lossy line's echo is about its loss at the band's middle, there and back.
            EXPECT_NEAR(end.gamma, c.line.farReflection((c.startHz + c.stopHz) / 2), 0.05);
            EXPECT_EQ(r.peaks.size(), 1u);
            continue;
        }
        // A mismatched line: the port's own reflection (75 - 50) / (75 + 50), then the end's
        // echo bounced once more off the port at twice the length.
        ASSERT_EQ(r.peaks.size(), 3u);
        EXPECT_NEAR(r.peaks[0].distanceM, 0, r.resolutionM);
        // (75 - 50) / (75 + 50) is 0.2.
        EXPECT_NEAR(r.peaks[0].gamma, 0.2, 0.03);
        EXPECT_NEAR(r.peaks[2].distanceM, 2 * c.line.metres, r.resolutionM);
    }
}

// The computed time axis is periodic, so energy just before 0 m turns up at the far end of the
// range and could pass for a distant fault. Peaks and plotted distances must therefore stop one
// resolution short of the range. The dipole's 2 MHz span resolves only about 99 m, the line's 100
// MHz about 2 m, hence the narrow flags.
TEST(Tdr, NothingFromTheWrappedTimeAxisAndNarrowSweepsSaySo)
{
    struct Case
    {
        const char* name;
        Sweep sweep;
        bool narrow;
        double firstPeakM;
    } cases[] = {
        {"a dipole's 13-15 MHz: the port", sweepOf(SeriesRlc{60, 10e-6, 12.74e-12}, 13e6, 15e6, 201), true, 0},
        {"a trap's 12-16 MHz: the port", sweepOf(SeriesTrap{50, 4.7e-6, 27e-12, 200}, 12e6, 16e6, 401), true, 0},
        {"a line's 1-101 MHz: its end", sweepOf(OpenLine{12, 0.66}, 1e6, 101e6, 201), false, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TdrResponse r = timeDomain(c.sweep, 0.66);
        EXPECT_EQ(r.tooNarrow, c.narrow);
        ASSERT_FALSE(r.peaks.empty());
        for (const TdrPeak& p : r.peaks)
            EXPECT_LT(p.distanceM, r.rangeM - r.resolutionM) << p.distanceM << " of " << r.rangeM;
        EXPECT_LE(r.distanceM.back(), r.rangeM - r.resolutionM);
        EXPECT_NEAR(r.peaks.front().distanceM, c.firstPeakM, r.resolutionM);
    }
}

TEST(Tdr, ImpedanceAlongALineOfThreeParts)
{
    // 10 m of 50 ohm, 5 m of 75 ohm, then 150 ohm: each part read in its middle, and the
    // steps where they meet.
    const LineSections line{{{10, 50}, {5, 75}}, 0.66, 150};
    struct Case
    {
        const char* name;
        double startHz;
        double stepHz;
        int points;
    } cases[] = {
        {"from one step above 0 Hz", 100e3, 100e3, 1000},
        {"from three steps, off the harmonics", 290e3, 100e3, 1000},
        {"from 0 Hz", 0, 100e3, 1001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Sweep sweep = sweepOf(line, c.startHz, c.startHz + c.stepHz * (c.points - 1), c.points);
        const ImpedanceProfile p = impedanceProfile(sweep, 0.66);
        EXPECT_LT(p.resolutionM, 1.5);
        // Reads the first sample at or beyond the distance; lower_bound relies on rising
        // distances, and at() throws if the profile is too short.
        auto at = [&](double metres) {
            const size_t i = std::lower_bound(p.distanceM.begin(), p.distanceM.end(), metres) - p.distanceM.begin();
            return p.ohms.at(i);
        };
        EXPECT_NEAR(at(5), 50, 1.5);
        EXPECT_NEAR(at(12.5), 75, 2.5);
        EXPECT_NEAR(at(40), 150, 8);
        EXPECT_NEAR(at(200), 150, 4);  // the bounces settled
        // Where the profile crosses halfway between two parts' impedances: their junction.
        auto crossing = [&](double ohms) {
            for (size_t i = 0; i < p.distanceM.size(); ++i)
                if (p.ohms[i] > ohms)
                    return p.distanceM[i];
            return double(INFINITY);
        };
        EXPECT_NEAR(crossing(62.5), 10, p.resolutionM / 2);
        EXPECT_NEAR(crossing(112.5), 15, p.resolutionM / 2);
    }
    // The step is 100 MHz / 100 = 1 MHz, so the start lies 14 steps above 0 Hz; 2.9 steps were
    // still accepted above.
    Sweep late = sweepOf(line, 14e6, 114e6, 101, "late.s1p");
    const std::string message = inputErrorOf([&] { impedanceProfile(late, 0.66); });
    EXPECT_NE(
        message.find("late.s1p: the impedance view needs a sweep from near 0 Hz: this one starts at 14.000000 MHz, "
                     "14.0 steps"),
        std::string::npos)
        << message;
}

TEST(Tdr, RefusesWhatItCannotTransform)
{
    Sweep uneven = sweepOf(OpenLine{10, 0.66}, 1e6, 50e6, 100, "uneven.s1p");
    // Index 40 is point 41 in the message. Its gap grows from about 495 to 515 kHz, 4 % too wide.
    uneven.points[40].hz += 20e3;
    Sweep few = sweepOf(OpenLine{10, 0.66}, 1e6, 50e6, 5, "few.s1p");
    struct Case
    {
        const Sweep* sweep;
        // The last two rows also have too few points yet expect "--vf", so the velocity factor has
        // to be checked first.
        double vf;
        const char* message;
    } cases[] = {
        {&uneven, 0.66, "uneven.s1p: distance to fault needs evenly spaced points; points 40 and 41"},
        {&few, 0.66, "few.s1p: distance to fault needs at least 8 points"},
        {&few, 0, "--vf"},
        {&few, 1.5, "--vf"},
    };
    for (const Case& c : cases)
    {
        const std::string message = inputErrorOf([&] { timeDomain(*c.sweep, c.vf); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(TdrCommand, JsonPlotAndUnevenFile)
{
    const std::string path = testTempPath("line.s1p");
    writeTouchstone(sweepOf(OpenLine{12, 0.66}, 1e6, 101e6, 201), path, "MHz", "S", "RI");
    const std::string svg = testTempPath("tdr.svg");
    const ProgramRun run = runQorax("tdr " + path + " --vf 0.66 --json -o " + svg);
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    // The lossless matched line has a single echo, and its open end returns everything, so gamma
    // is 1.
    ASSERT_EQ(result.at("peaks").size(), 1u);
    const double resolution = result.at("resolution_m").get<double>();
    EXPECT_NEAR(result["peaks"][0].at("distance_m").get<double>(), 12, resolution);
    EXPECT_NEAR(result["peaks"][0].at("gamma").get<double>(), 1, 0.02);
    std::ifstream picture(svg);
    std::string head(200, '\0');
    picture.read(&head[0], 200);
    EXPECT_NE(head.find("<svg"), std::string::npos);

    // The velocity factor scales the distance.
    const ProgramRun text = runQorax("tdr " + path + " --vf 0.33");
    EXPECT_EQ(text.status, 0) << text.output;
    // Half the velocity factor halves the distance: 12 * 0.33 / 0.66 = 6 m.
    EXPECT_NE(text.output.find("6.000"), std::string::npos) << text.output;

    const std::string uneven = testTempPath("uneven.s1p");
    // Eight points meet the minimum count, so the gap from 3 to 5 MHz is the only cause for
    // refusal.
    std::ofstream(uneven) << "# MHz S RI R 50\n1 0 0\n2 0 0\n3 0 0\n5 0 0\n6 0 0\n7 0 0\n8 0 0\n9 0 0\n";
    const ProgramRun refused = runQorax("tdr " + uneven);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find(uneven + ": distance to fault needs evenly spaced points"), std::string::npos)
        << refused.output;
}
TEST(TdrCommand, ImpedanceViewInTextJsonAndPdf)
{
    const std::string path = testTempPath("sections.s1p");
    writeTouchstone(sweepOf(LineSections{{{10, 50}, {5, 75}}, 0.66, 150}, 100e3, 100e6, 1000), path, "MHz", "S", "RI");
    const std::string pdf = testTempPath("impedance.pdf");
    // The JSON goes to standard output and the picture to the file, whose ending selects PDF here
    // and SVG above.
    const ProgramRun json = runQorax("tdr " + path + " --impedance --json -o " + pdf);
    ASSERT_EQ(json.status, 0) << json.output;
    const nlohmann::json profile = nlohmann::json::parse(json.out).at("impedance");
    const std::vector<double> metres = profile.at("distance_m"), ohms = profile.at("ohms");
    ASSERT_EQ(metres.size(), ohms.size());
    // The index of 12.5 m, the middle of the 75 ohm part that runs from 10 to 15 m.
    const size_t middle = std::lower_bound(metres.begin(), metres.end(), 12.5) - metres.begin();
    EXPECT_NEAR(ohms.at(middle), 75, 2.5);
    std::ifstream picture(pdf);
    std::string head(5, '\0');
    picture.read(&head[0], 5);
    EXPECT_EQ(head, "%PDF-");

    const ProgramRun text = runQorax("tdr " + path + " --impedance");
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.out.find("impedance along the line (the step response, against 50 ohm"), std::string::npos)
        << text.out;
    // This sweep starts 1300 steps of 10 kHz above 0 Hz, so the impedance view refuses it with
    // status 2, while plain tdr still answers and adds a warning on standard output.
    const std::string narrow = testTempPath("narrow.s1p");
    writeTouchstone(sweepOf(SeriesRlc{60, 10e-6, 12.74e-12}, 13e6, 15e6, 201), narrow, "MHz", "S", "RI");
    const ProgramRun refused = runQorax("tdr " + narrow + " --impedance");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("needs a sweep from near 0 Hz"), std::string::npos) << refused.err;
    const ProgramRun told = runQorax("tdr " + narrow);
    EXPECT_NE(told.out.find("the sweep is too narrow for distance to fault"), std::string::npos) << told.out;
}
}  // namespace
}  // namespace qorax
