/*
 * Checks the sweep report against loads whose resonance, SWR and bandwidth are known beforehand,
 * first by direct calls, then through the built program. The direct tests mostly sample a load
 * with sweepOf(), pass the sweep to report() with a band list and read the entries; an empty list
 * asks for the sweep as a whole. The command tests write a file to a temporary path, run the
 * program on it and check its exit status and output. Status 0 is success, 1 an SWR above
 * --max-swr, 2 an input that cannot be read.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

#include "known_loads.h"
#include "program_run.h"
#include "temp_path.h"
#include "pc/number_text.h"
#include "pc/quantities.h"
#include "pc/report.h"
#include "pc/report_output.h"
#include "pc/sweep_files.h"

namespace qorax
{
namespace
{
// 10 uH with the C that resonates at 14.1 MHz.
SeriesRlc rlc(double ohms)
{
    // From (2πf)²LC = 1: at 14.1 MHz and 10 uH, C comes to about 12.74 pF. The resistance changes
    // the SWR and bandwidth but not the resonance.
    const double henry = 10e-6;
    return {ohms, henry, 1 / (std::pow(2 * kTestPi * 14.1e6, 2) * henry)};
}

// The same checks hold for a sweep in memory and for one passed through a Touchstone file in
// another parameter, number form and unit. The tolerance is finer than the grid: at 50 ohm the SWR
// 2 bandwidth is about 563 kHz, so 1 % is 5.6 kHz, while the readings lie 11 kHz apart. The edges
// must therefore be placed between readings.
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
        // At resonance only the resistance is left, and its SWR is R/50 or the inverse, whichever
        // is at least 1: 40 ohm gives 1.25, 60 ohm 1.2.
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
    // Exact, since an edge beyond the sweep is reported as the sweep's own first frequency.
    EXPECT_EQ(e.swr2.lowHz, 14.1e6);
    EXPECT_NEAR(e.swr2.highHz - 14.1e6, load.bandwidthHz(2) / 2, load.bandwidthHz(2) * 0.01);
    // Above SWR 2 everywhere: no bandwidth at all.
    const ReportEntry poor = report(sweepOf(rlc(150), 13e6, 15e6, 101), {}).at(0);
    // 150 ohm at resonance is SWR 3, the lowest this load reaches, so no part of the sweep is
    // under 2.
    EXPECT_FALSE(poor.swr2.exists);
    EXPECT_EQ(poor.swr2.widthHz(), 0);
}

// 710 readings over 7.1 MHz lie about 10.014 kHz apart, so 7.2 MHz falls between two of them.
// sweptStopHz must still equal it: the swept part ends at the band's edge or the sweep's, not at
// the nearest reading.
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
    // 10.15 MHz is not a reading either, so a match within 1 Hz needs the SWR taken at the band's
    // edge as well.
    EXPECT_NEAR(entries[1].minSwrHz, 10.15e6, 1);  // SWR falls towards 20 m
}

TEST(Report, ResonancesWithinAStepTwentiethOfTheLoadsOwn)
{
    struct Case
    {
        const char* name;
        std::function<std::complex<double>(double)> load;
        double startHz;
        double stopHz;
        int points;
    } cases[] = {
        {"Q-200 trap in series with 50 ohm, 100 kHz grid", SeriesTrap{50, 4.7e-6, 27e-12, 200}, 13e6, 15.3e6, 24},
        {"Q-50 trap, 250 kHz grid", SeriesTrap{50, 4.7e-6, 27e-12, 50}, 12e6, 16e6, 17},
        {"open lossy line, 0.5 MHz grid", OpenLine{10, 0.66, 50, 0.01}, 1e6, 60e6, 119},
        {"open 75 ohm line, 0.4 MHz grid", OpenLine{7, 0.8, 75, 0.02}, 2e6, 80e6, 196},
        {"series RLC, 110 kHz grid", rlc(30), 13e6, 15.2e6, 21},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // n points span n - 1 steps: 2.3 MHz over 23 steps is 100 kHz, which allows an error of 5
        // kHz below.
        const double step = (c.stopHz - c.startHz) / (c.points - 1);
        const std::vector<double> truth = reactanceZeros(c.load, c.startHz, c.stopHz);
        ASSERT_FALSE(truth.empty());
        const ReportEntry e = report(sweepOf(c.load, c.startHz, c.stopHz, c.points), {}).at(0);
        // The counts must agree first: a missed or invented zero would pair the wrong frequencies
        // and could index past the end.
        ASSERT_EQ(e.resonancesHz.size(), truth.size());
        for (size_t i = 0; i < truth.size(); ++i)
            EXPECT_NEAR(e.resonancesHz[i], truth[i], 0.05 * step) << i;
        EXPECT_TRUE(e.coarseHz.empty());
    }
}

// Deterministic scatter of a reading's reflection, as an instrument's noise.
Sweep noisy(Sweep sweep, double gammaSpread, unsigned seed)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, gammaSpread);
    for (Reading& r : sweep.points)
    {
        // The noise goes on the reflection, so its size in ohms depends on the load: a spread of
        // 0.001 moves 50 ohm by about 0.1 ohm, 500 ohm by about 3 and 2 ohm by about 0.03.
        const std::complex<double> g = reflection(r.z, 50) + std::complex<double>(noise(random), noise(random));
        // Rounds to 0.01 ohm: 50.1234 becomes 5012.34, then 5012, then 50.12. A small reactance
        // can land on exactly 0 this way.
        r.z = std::round(impedance(g, 50).real() * 100) / 100 + std::complex<double>(0, 1) *
              (std::round(impedance(g, 50).imag() * 100) / 100);  // two decimals, as the instrument prints
    }
    return sweep;
}

// A resistor's true reactance is 0, so noise flips its sign all along the sweep, and counting bare
// sign changes would give many false resonances. The last row guards the other side: there the
// reactance climbs about 0.7 ohm a step against noise near 0.1 ohm, and that crossing must
// survive.
TEST(Report, NoiseAndRoundingAreNoResonance)
{
    struct Case
    {
        const char* name;
        Sweep sweep;
        size_t resonances;
    } cases[] = {
        {"a resistor", sweepOf([](double) { return std::complex<double>(50, 0); }, 1e6, 30e6, 300), 0},
        {"a 50 ohm dummy load's noise",
         noisy(sweepOf([](double) { return std::complex<double>(50, 0); }, 1e6, 30e6, 300), 0.001, 1), 0},
        {"a 500 ohm resistor's noise",
         noisy(sweepOf([](double) { return std::complex<double>(500, 0); }, 1e6, 30e6, 300), 0.001, 2), 0},
        {"a 2 ohm resistor's noise",
         noisy(sweepOf([](double) { return std::complex<double>(2, 0); }, 1e6, 30e6, 300), 0.001, 3), 0},
        {"a noisy series RLC still resonates once", noisy(sweepOf(rlc(50), 13e6, 15.2e6, 401), 0.001, 4), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report(c.sweep, {}).at(0).resonancesHz.size(), c.resonances);
    }
}

TEST(Report, TooCoarseASweepGivesReadingsAndSaysSo)
{
    // A reflection turning 150 degrees a step, as a long waveguide's: between readings of
    // |Γ| 0.07 to 0.23 the sweep cannot tell whether a match lies.
    Sweep coarse;
    coarse.source = "coarse.s1p";
    for (int k = 0; k < 40; ++k)
    {
        // -2.6 rad is about -149 degrees. |Γ| stays between 0.15 - 0.08 = 0.07 and 0.15 + 0.08 =
        // 0.23, hence the SWR between about 1.15 and 1.6: it passes 1.5 but stays under 2, which
        // the edge checks below rely on.
        const std::complex<double> g = 0.08 + 0.15 * std::polar(1.0, -2.6 * k);
        coarse.points.push_back({8e9 + k * 10e6, impedance(g, 50)});
    }
    const ReportEntry e = report(coarse, {}).at(0);
    double lowestReading = INFINITY;
    for (const Reading& r : coarse.points)
        lowestReading = std::min(lowestReading, swr(reflection(r.z, 50)));
    // The minimum has to be a reading as it stands, not a value worked out between two readings.
    EXPECT_DOUBLE_EQ(e.minSwr, lowestReading);
    EXPECT_TRUE(e.isCoarse(e.minSwrHz));
    for (double hz : e.resonancesHz)
        EXPECT_TRUE(e.isCoarse(hz)) << hz;  // each on a reading
    EXPECT_TRUE(e.swr15.exists);
    // Where the SWR passes 1.5 between two readings, the edge is held and marked coarse. SWR 2 is
    // not passed here, so its edges are the sweep's ends and are not held.
    EXPECT_TRUE(e.swr15.lowHeld && e.swr15.highHeld);
    EXPECT_TRUE(e.isCoarse(e.swr15.lowHz) && e.isCoarse(e.swr15.highHz));
    EXPECT_FALSE(e.swr2.lowHeld || e.swr2.highHeld);  // at the sweep's ends, beyond it

    std::ostringstream table;
    // The same entry under two files would bring the note twice if it were written per file; find
    // and rfind agreeing below proves a single one.
    writeReportTable({{"coarse.s1p", {e}}, {"coarse.s1p", {e}}}, table);
    const std::string text = table.str();
    EXPECT_NE(text.find("~" + fixed(lowestReading, 2)), std::string::npos) << text;
    const std::string note = "~ the sweep is too coarse there";
    EXPECT_NE(text.find(note), std::string::npos) << text;
    EXPECT_EQ(text.find(note), text.rfind(note)) << "said once";
}

TEST(Report, TableLinesAreNeverCut)
{
    // Dozens of resonances and a long band name make a line far beyond any fixed buffer.
    const Sweep line = sweepOf(OpenLine{60, 0.66, 50, 0.005}, 1e6, 100e6, 2000);
    // An open line's reactance passes zero about once a quarter wave: 300e6 * 0.66 / (4 * 60) is
    // 0.825 MHz, so some 120 times from 1 to 100 MHz.
    FileReport many{"line.s1p", report(line, {})};
    many.entries[0].name = std::string(40, 'b');
    ASSERT_GT(many.entries[0].resonancesHz.size(), 30u);
    std::ostringstream table;
    writeReportTable({many, {"next.s1p", report(sweepOf(rlc(50), 13e6, 15e6, 101), {})}}, table);
    const std::string text = table.str();
    const size_t row = text.find(std::string(40, 'b'));
    ASSERT_NE(row, std::string::npos);
    // The last resonance must stand between the name and the line's end, so a cut or wrapped row
    // fails.
    const std::string rowText = text.substr(row, text.find('\n', row) - row);
    EXPECT_NE(rowText.find(fixed(many.entries[0].resonancesHz.back() / 1e6, 4)), std::string::npos) << rowText;
    EXPECT_NE(text.find("\nnext.s1p (SWR against 50 ohm)\n"), std::string::npos) << text;
}

// The imaginary part is 0 at each reading here, which must not pass for a reactance crossing zero.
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
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program opens it.
    std::ofstream(path) << "# MHz S MA R 50\n14 1 0\n14.1 1 0\n14.2 1 0\n";
    const ProgramRun run = runQorax("report " + path + " --json --max-swr 100");
    EXPECT_EQ(run.status, 1) << run.output;
    const nlohmann::json entry = nlohmann::json::parse(run.out).at("bands").at(0);
    // JSON has no infinity, so the infinite SWR becomes null; it still counts as above the limit
    // of 100, hence status 1.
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
    // Only 20 m overlaps 13 to 15.2 MHz, and bands the sweep does not touch are left out.
    ASSERT_EQ(bands.size(), 1u);
    for (const char* key : {"name", "start_hz", "stop_hz", "min_swr", "min_swr_hz", "resonances_hz", "bw_swr2_hz",
                            "bw_swr15_hz"})
        EXPECT_TRUE(bands[0].contains(key)) << key;
    EXPECT_EQ(bands[0]["name"], "20m");
    EXPECT_NEAR(bands[0]["min_swr"].get<double>(), 1.25, 0.01);

    struct Case
    {
        const char* limit;
        // The lowest SWR is 50 / 40 = 1.25, so a limit of 1.25 still passes and 1.2 gives status
        // 1.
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
        // Empty where no single line is to blame; then only the path is looked for.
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
