#include <gtest/gtest.h>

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
        EXPECT_NEAR(r.peaks[0].gamma, 0.2, 0.03);
        EXPECT_NEAR(r.peaks[2].distanceM, 2 * c.line.metres, r.resolutionM);
    }
}

TEST(Tdr, RefusesWhatItCannotTransform)
{
    Sweep uneven = sweepOf(OpenLine{10, 0.66}, 1e6, 50e6, 100, "uneven.s1p");
    uneven.points[40].hz += 20e3;
    Sweep few = sweepOf(OpenLine{10, 0.66}, 1e6, 50e6, 5, "few.s1p");
    struct Case
    {
        const Sweep* sweep;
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
    EXPECT_NE(text.output.find("6.000"), std::string::npos) << text.output;

    const std::string uneven = testTempPath("uneven.s1p");
    std::ofstream(uneven) << "# MHz S RI R 50\n1 0 0\n2 0 0\n3 0 0\n5 0 0\n6 0 0\n7 0 0\n8 0 0\n9 0 0\n";
    const ProgramRun refused = runQorax("tdr " + uneven);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find(uneven + ": distance to fault needs evenly spaced points"), std::string::npos)
        << refused.output;
}
}  // namespace
}  // namespace qorax
