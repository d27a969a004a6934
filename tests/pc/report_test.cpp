#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "known_loads.h"
#include "program_run.h"
#include "pc/report.h"
#include "pc/sweep_files.h"
#include "temp_path.h"

namespace qorax
{
namespace
{
// 10 uH with the C that resonates at 14.1 MHz.
SeriesRlc rlc(double ohms)
{
    const double henry = 10e-6;
    return {ohms, henry, 1 / (std::pow(2 * kTestPi * 14.1e6, 2) * henry)};
}

TEST(Report, SeriesRlcFromEveryFileForm)
{
    struct Case
    {
        const char* name;
        double ohms;
        const char* unit;  // nullptr: the sweep in memory
        const char* parameter;
        const char* format;
        int points;
    } cases[] = {
        {"matched, in memory", 50, nullptr, "", "", 201},
        {"40 ohm, Z RI in MHz", 40, "MHz", "Z", "RI", 101},
        {"60 ohm, S DB in kHz", 60, "kHz", "S", "DB", 151},
        {"55 ohm, Y MA in GHz", 55, "GHz", "Y", "MA", 81},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SeriesRlc load = rlc(c.ohms);
        Sweep sweep = sweepOf(load, 13e6, 15.2e6, c.points);
        if (c.unit)
        {
            const std::string path = testTempPath("rlc.s1p");
            writeTouchstone(sweep, path, c.unit, c.parameter, c.format);
            sweep = readSweep(path);
        }
        const ReportEntry e = report(sweep, {}).at(0);
        ASSERT_EQ(e.resonancesHz.size(), 1u);
        EXPECT_NEAR(e.resonancesHz[0], load.resonanceHz(), load.resonanceHz() * 0.01);
        EXPECT_NEAR(e.minSwrHz, load.resonanceHz(), load.resonanceHz() * 0.01);
        const double r = c.ohms / 50;
        EXPECT_NEAR(e.minSwr, std::max(r, 1 / r), 0.01);
        EXPECT_NEAR(e.swr2.widthHz(), load.bandwidthHz(2), load.bandwidthHz(2) * 0.01);
        EXPECT_NEAR(e.swr15.widthHz(), load.bandwidthHz(1.5), load.bandwidthHz(1.5) * 0.01);
        EXPECT_FALSE(e.swr2.lowBeyondSweep || e.swr2.highBeyondSweep);
    }
}

TEST(Report, EdgesOutsideTheSweepAreMarked)
{
    const SeriesRlc load = rlc(50);
    // From the resonance up: the low edges lie below the sweep's start.
    const ReportEntry e = report(sweepOf(load, 14.1e6, 16e6, 101), {}).at(0);
    EXPECT_TRUE(e.swr2.exists);
    EXPECT_TRUE(e.swr2.lowBeyondSweep);
    EXPECT_FALSE(e.swr2.highBeyondSweep);
    EXPECT_EQ(e.swr2.lowHz, 14.1e6);
    EXPECT_NEAR(e.swr2.highHz - 14.1e6, load.bandwidthHz(2) / 2, load.bandwidthHz(2) * 0.01);
    // Above SWR 2 everywhere: no bandwidth at all.
    const ReportEntry poor = report(sweepOf(rlc(150), 13e6, 15e6, 101), {}).at(0);
    EXPECT_FALSE(poor.swr2.exists);
    EXPECT_EQ(poor.swr2.widthHz(), 0);
}

TEST(Report, OneEntryPerBandTheSweepCovers)
{
    const SeriesRlc load = rlc(50);
    // 40 m to 20 m: 40 m, 30 m and 20 m of region 1 lie in it, 20 m only in part.
    const std::vector<ReportEntry> entries = report(sweepOf(load, 7.1e6, 14.2e6, 710), bandPlan("iaru1"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "40m");
    EXPECT_EQ(entries[0].sweptStartHz, 7.1e6);
    EXPECT_EQ(entries[0].sweptStopHz, 7.2e6);
    EXPECT_EQ(entries[1].name, "30m");
    EXPECT_EQ(entries[2].name, "20m");
    EXPECT_EQ(entries[2].stopHz, 14.35e6);
    EXPECT_EQ(entries[2].sweptStopHz, 14.2e6);
    // The resonance is in 20 m only; each band's lowest SWR lies in the band.
    EXPECT_TRUE(entries[0].resonancesHz.empty());
    ASSERT_EQ(entries[2].resonancesHz.size(), 1u);
    for (const ReportEntry& e : entries)
    {
        EXPECT_GE(e.minSwrHz, e.sweptStartHz) << e.name;
        EXPECT_LE(e.minSwrHz, e.sweptStopHz) << e.name;
    }
    EXPECT_NEAR(entries[1].minSwrHz, 10.15e6, 1);  // SWR falls towards 20 m
}

TEST(Report, OpenCircuitIsNoResonance)
{
    const ReportEntry e =
        report(sweepOf([](double) { return std::complex<double>(INFINITY, 0); }, 13e6, 15e6, 11), {}).at(0);
    EXPECT_TRUE(std::isinf(e.minSwr));
    EXPECT_TRUE(e.resonancesHz.empty());
    EXPECT_FALSE(e.swr2.exists);
}

TEST(ReportCommand, OpenCircuitHasNoFiniteSwr)
{
    const std::string path = testTempPath("open.s1p");
    std::ofstream(path) << "# MHz S MA R 50\n14 1 0\n14.1 1 0\n14.2 1 0\n";
    const ProgramRun run = runQorax("report " + path + " --json --max-swr 100");
    EXPECT_EQ(run.status, 1) << run.output;
    const nlohmann::json entry = nlohmann::json::parse(run.out).at("bands").at(0);
    EXPECT_TRUE(entry.at("min_swr").is_null()) << entry;
    // null where the table shows "-".
    EXPECT_TRUE(entry.at("bw_swr2_hz").is_null()) << entry;
    EXPECT_TRUE(entry.at("resonances_hz").empty()) << entry;
}

TEST(ReportCommand, JsonKeysAndMaxSwrStatus)
{
    const std::string path = testTempPath("rlc40.s1p");
    writeTouchstone(sweepOf(rlc(40), 13e6, 15.2e6, 111), path, "Hz", "S", "RI");
    const ProgramRun json = runQorax("report " + path + " --bands iaru1 --json");
    ASSERT_EQ(json.status, 0) << json.output;
    const nlohmann::json bands = nlohmann::json::parse(json.out).at("bands");
    ASSERT_EQ(bands.size(), 1u);
    for (const char* key : {"name", "start_hz", "stop_hz", "min_swr", "min_swr_hz", "resonances_hz", "bw_swr2_hz",
                            "bw_swr15_hz"})
        EXPECT_TRUE(bands[0].contains(key)) << key;
    EXPECT_EQ(bands[0]["name"], "20m");
    EXPECT_NEAR(bands[0]["min_swr"].get<double>(), 1.25, 0.01);

    struct Case
    {
        const char* limit;
        int status;
    } cases[] = {{"1.5", 0}, {"1.25", 0}, {"1.2", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        const ProgramRun run = runQorax("report " + path + " --max-swr " + c.limit);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("14.1000"), std::string::npos) << run.output;  // the table still comes
        if (c.status == 1)
        {
            EXPECT_NE(run.output.find(path + ", sweep: lowest SWR 1.25 is above 1.20"), std::string::npos)
                << run.output;
        }
    }
}

TEST(FileCommands, BadFilesNameFileAndLine)
{
    struct Case
    {
        const char* name;
        const char* content;
        const char* where;
    } cases[] = {
        {"truncated", "# MHz S RI R 50\n14.0 0.1 0.2\n14.1 0.1", "line 3"},
        {"falling frequencies", "# MHz S RI R 50\n14.1 0.1 0.2\n14.0 0.1 0.2\n", "line 3"},
        {"NaN", "# MHz S RI R 50\n14.0 0.1 0.2\n14.1 nan 0.2\n", "line 3"},
        {"nothing but comments", "! a\n# MHz S RI R 50\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = testTempPath("bad.s1p");
        std::ofstream(path) << c.content;
        for (const std::string& command : {std::string("report "), "plot -o " + testTempPath("x.svg") + " ", std::string("tdr ")})
        {
            const ProgramRun run = runQorax(command + path);
            EXPECT_EQ(run.status, 2) << command << run.output;
            EXPECT_NE(run.output.find(path + (*c.where ? ", " : "") + c.where), std::string::npos)
                << command << run.output;
        }
    }
    const ProgramRun missing = runQorax("report /nonexistent/a.s1p");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("/nonexistent/a.s1p"), std::string::npos) << missing.output;
}
}  // namespace
}  // namespace qorax
