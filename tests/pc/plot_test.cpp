/*
 * Checks plotting at two levels: the charts as data, and the finished program run on Touchstone
 * files. Loads with known impedance are turned into sweeps, so the expected reflection and SWR can
 * be computed beside each chart. The command tests write such sweeps, or short hand-made files, to
 * temporary paths, run the program, and look at its status, its messages and the first bytes of
 * the pictures. The small readers at the top return nothing or 0 for a file that is absent, so a
 * picture never written fails a check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "known_loads.h"
#include "program_run.h"
#include "temp_path.h"
#include "pc/plot.h"
#include "pc/quantities.h"

namespace qorax
{
namespace
{
// A file shorter than asked for gives a shorter string: the buffer is cut to what was really read,
// and to nothing when the file cannot be opened.
std::string head(const std::string& path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes, '\0');
    in.read(&text[0], static_cast<std::streamsize>(bytes));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

size_t sizeOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes)
{
    // PNG stores its numbers with the highest byte first, so the bytes 00 00 02 BC make 700. A
    // header cut short makes at() throw and fails the test.
    auto word = [&](size_t at) {
        unsigned v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return v;
    };
    // The signature takes 8 bytes, then the first chunk's length and type take 4 each, which puts
    // the width at byte 16 and the height at 20.
    return {word(16), word(20)};
}

TEST(PlotCommand, EveryKindInEveryFormat)
{
    // The two files differ in unit and parameter, Hz with S against MHz with Z, so every plot
    // below also has to bring unlike inputs to one scale. The loads resonate near 14.12 and 14.27
    // MHz, inside the sweep.
    const std::string before = testTempPath("before.s1p"), after = testTempPath("after.s1p");
    const SeriesRlc rlc{50, 10e-6, 12.7e-12};
    writeTouchstone(sweepOf(rlc, 13e6, 15.5e6, 101), before, "Hz", "S", "RI");
    writeTouchstone(sweepOf(SeriesRlc{45, 9.8e-6, 12.7e-12}, 13e6, 15.5e6, 101), after, "MHz", "Z", "RI");
    struct Format
    {
        const char* ending;
        const char* magic;
    } formats[] = {{".svg", "<?xml"}, {".png", "\x89PNG\r\n\x1a\n"}, {".pdf", "%PDF-"}};
    for (const char* kind : {"swr", "rl", "rx", "z", "smith"})
        for (const Format& f : formats)
        {
            SCOPED_TRACE(std::string(kind) + f.ending);
            const std::string out = testTempPath(std::string("plot-") + kind + f.ending);
            const ProgramRun run = runQorax("plot " + before + " " + after + " --kind " + kind + " -o " + out);
            // Stops the test at the first failed run, since the checks that follow would only read
            // a missing picture.
            ASSERT_EQ(run.status, 0) << run.output;
            const std::string bytes = head(out, 4096);
            EXPECT_EQ(bytes.compare(0, std::strlen(f.magic), f.magic), 0);
            EXPECT_GT(sizeOf(out), 5000u);  // traces, grid and text, not an empty page
            if (std::string(f.ending) == ".png")
            {
                const auto size = pngSize(bytes);
                EXPECT_GE(size.first, 700u);
                EXPECT_GE(size.second, 600u);
            }
            if (std::string(f.ending) == ".svg")
            {
                // The closing tag is at the end of the file, beyond what head() read, so the whole
                // file is needed to show that the picture was written out completely.
                std::ifstream in(out);
                const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_NE(all.find("</svg>"), std::string::npos);
            }
            std::remove(out.c_str());
        }
}

// The impedance is the same at each of the 11 points, so a test may look at any index. The
// reference changes only what the reflection is measured against; the points stay in ohms.
Sweep resistor(double ohms, double referenceOhms, const std::string& name)
{
    Sweep s = sweepOf([&](double) { return std::complex<double>(ohms, 0); }, 13e6, 15e6, 11, name);
    s.referenceOhms = referenceOhms;
    return s;
}

// A z0 of 0 takes the first sweep's reference. Against 75 ohm, the 50 ohm resistor reflects (50 -
// 75) / (50 + 75) = -0.2; against 50 ohm, the 75 ohm one reflects 0.2. The title speaks of
// renormalising only when some sweep's own reference differs from the chart's.
TEST(Plot, OneSmithChartOneReference)
{
    const std::vector<Sweep> mixed = {resistor(75, 75, "a75.s1p"), resistor(50, 50, "b50.s1p")};
    struct Case
    {
        const char* name;
        std::vector<Sweep> sweeps;
        double z0;
        const char* title;
        double gammaA, gammaB;  // each resistor's reflection against the chart's reference
    } cases[] = {
        {"the first file's reference", mixed, 0, "Smith chart, Z0 = 75 ohm, every trace renormalised to it", 0, -0.2},
        {"--z0 50", mixed, 50, "Smith chart, Z0 = 50 ohm, every trace renormalised to it", 0.2, 0},
        {"one reference throughout", {resistor(75, 75, "a"), resistor(50, 75, "b")}, 0, "Smith chart, Z0 = 75 ohm", 0,
         -0.2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SmithChart chart = smithChart(c.sweeps, c.z0);
        EXPECT_EQ(chart.title, c.title);
        ASSERT_EQ(chart.traces.size(), 2u);
        EXPECT_NEAR(std::abs(chart.traces[0].gamma.at(3) - c.gammaA), 0, 1e-12);
        EXPECT_NEAR(std::abs(chart.traces[1].gamma.at(3) - c.gammaB), 0, 1e-12);
        // The SWR plot takes the same reference.
        PlotRequest request;
        request.z0 = c.z0;
        const Chart swr = frequencyChart(c.sweeps, request);
        // Cutting the Smith title's opening leaves, for instance, "75 ohm, every trace
        // renormalised to it", which must follow "SWR against " at the very start of the SWR
        // title.
        EXPECT_EQ(
            swr.title.find("SWR against " + std::string(c.title).substr(std::string("Smith chart, Z0 = ").size())), 0u)
            << swr.title;
        // A reflection of magnitude 0.2 is an SWR of 1.2 / 0.8 = 1.5.
        EXPECT_NEAR(swr.traces[1].y.at(3), swrOf(std::abs(c.gammaB)), 1e-9);
    }
}

TEST(Plot, SwrAxisScaledToWhatIsShownAndTracesHeldAtItsTop)
{
    // The trap's reactance swings steeply at its resonance, which gives SWR values far above the
    // default cap of 10.
    const Sweep trap = sweepOf(SeriesTrap{50, 4.7e-6, 27e-12, 200}, 13e6, 15.3e6, 231, "trap");
    Sweep faulty = sweepOf(SeriesRlc{50, 10e-6, 12.7e-12}, 13e6, 15.5e6, 101, "faulty");
    faulty.points[10].z = {INFINITY, 0};  // an open
    faulty.points[20].z = {-5, 3};        // |Γ| above 1
    struct Case
    {
        const char* name;
        Sweep sweep;
        double cap;
        double top;
    } cases[] = {
        {"a trap under the default cap", trap, 10, 10},
        {"a trap under a higher cap: the axis ends at its highest", trap, 1e5, 0},
        {"an open and an active reading", faulty, 10, 10},
        {"a low SWR keeps a fine axis", sweepOf(SeriesRlc{50, 10e-6, 12.7e-12}, 14e6, 14.2e6, 51), 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlotRequest request;
        request.swrCap = c.cap;
        const Chart chart = frequencyChart({c.sweep}, request);
        const Trace& t = chart.traces.at(0);
        // 1 is the lowest SWR there is, so it is a sound start for the maximum.
        double highest = 1;
        for (const Reading& r : c.sweep.points)
            highest = std::max(highest, swrOf(std::abs(reflection(r.z, 50))));
        // A top of 0 in the table means the axis should end at the next whole number from the
        // highest reading: a highest SWR of 1.3 gives 2. The other cases expect the cap itself.
        const double top = c.top > 0 ? c.top : std::ceil(highest);
        EXPECT_EQ(chart.y.hi, top);
        ASSERT_EQ(t.held.size(), c.sweep.points.size());
        for (size_t i = 0; i < t.y.size(); ++i)
        {
            // The expected values come from the readings, not the chart. With a top of 10, an SWR
            // of 25 must be drawn at 10 with its held flag set, and one of 4 at 4 without it.
            const double truth = swrOf(std::abs(reflection(c.sweep.points[i].z, 50)));
            EXPECT_EQ(t.held[i], truth > top) << i;
            EXPECT_EQ(t.y[i], std::min(truth, top)) << i;  // drawn, at the edge if need be
        }
        // The label explains the marks exactly when there are some, so a trace that fits the axis
        // gets no such note.
        const bool anyHeld = std::count(t.held.begin(), t.held.end(), true) > 0;
        EXPECT_EQ(t.label.find("at the top, marked") != std::string::npos, anyHeld) << t.label;
    }
}

TEST(PlotCommand, ReadingsNoPassiveLoadGivesAreTold)
{
    const std::string path = testTempPath("active.s1p");
    // A negative real part puts |Γ| above 1: the value -0.5 gives -1.5 / 0.5 = -3. The second and
    // fourth readings are of this kind, hence the count of 2 and 14.1 MHz as the first. The
    // program still does its work and ends with status 0.
    std::ofstream(path) << "# MHz Z RI R 50\n14 1 0\n14.1 -0.1 0.2\n14.2 1 0\n14.3 -0.5 0\n";
    for (const std::string& command : {"report " + path, "plot -o " + testTempPath("a.svg") + " " + path})
    {
        const ProgramRun run = runQorax(command);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.err.find(path + ": 2 readings with |Gamma| above 1, which no passive load gives; the first at "
                                      "14.1000 MHz"),
                  std::string::npos)
            << run.err;
    }
    const std::string passive = testTempPath("r75.s1p");
    // Zero reflection against 75 ohm is a 75 ohm load. By its own reference it is a perfect match;
    // with --z0 50 the same load must read 75 / 50 = 1.5.
    std::ofstream(passive) << "# MHz S RI R 75\n14 0 0\n14.1 0 0\n";
    const ProgramRun own = runQorax("report " + passive);
    EXPECT_EQ(own.err, "");
    EXPECT_NE(own.out.find(passive + " (SWR against 75 ohm)"), std::string::npos) << own.out;
    const ProgramRun renormalised = runQorax("report " + passive + " --z0 50 --json");
    const nlohmann::json entry = nlohmann::json::parse(renormalised.out).at("bands").at(0);
    EXPECT_EQ(entry.at("reference_ohms"), 50);
    EXPECT_NEAR(entry.at("min_swr").get<double>(), 1.5, 1e-9);
}

// The input sweep is valid in each case, so the refusal can only come from the picture's name, its
// folder or the kind.
TEST(PlotCommand, RefusesWhatItCannotDraw)
{
    const std::string sweep = testTempPath("sweep.s1p");
    writeTouchstone(sweepOf(SeriesRlc{50, 10e-6, 12.7e-12}, 13e6, 15e6, 21), sweep, "Hz", "S", "RI");
    struct Case
    {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"plot " + sweep + " -o " + testTempPath("x.jpg"), "x.jpg: the picture's name must end in one of"},
        {"plot " + sweep + " -o " + testTempPath("x.svg") + " --kind polar", "--kind polar"},
        {"plot " + sweep + " -o /nonexistent/dir/x.png", "/nonexistent/dir/x.png: cannot be written"},
        {"plot " + sweep + " -o /nonexistent/dir/x.svg", "/nonexistent/dir/x.svg: cannot be written"},
        // The same endings as plot's, refused before any result is printed.
        {"tdr " + sweep + " -o " + testTempPath("y.jpg"),
         "y.jpg: the picture's name must end in one of .svg .png .pdf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runQorax(c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // A refusal must leave the result stream empty, so that a script reading it never takes
        // half a result for a whole one.
        EXPECT_EQ(run.out, "");
    }
}
}  // namespace
}  // namespace qorax
