/*
 * Runs the built program's drawing commands and judges the pictures from outside, by exit status,
 * leading bytes, file size and, for PNG, the dimensions in the header. The input sweeps are
 * computed from known series loads and written as Touchstone files first. A second test feeds
 * command lines that must be refused with status 2 and a message naming the cause.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "known_loads.h"
#include "program_run.h"
#include "temp_path.h"

namespace qorax
{
namespace
{
// Cut to the count really read, so a short file gives a shorter string and a missing one an empty
// string, which then fails the comparison with the magic bytes.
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
    // Opened at the end, so the position is the size; a file that cannot be opened counts as 0
    // bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes)
{
    // Reads four bytes, most significant first: 00 00 02 BC gives 2 * 256 + 188 = 700. The cast
    // keeps bytes above 127 from being sign-extended, and at() throws if the header is cut short.
    auto word = [&](size_t at) {
        unsigned v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return v;
    };
    // The 8-byte signature, the chunk's 4-byte length and its 4-byte type come first, so width
    // starts at byte 16 and height at 20.
    return {word(16), word(20)};
}

TEST(PlotCommand, EveryKindInEveryFormat)
{
    const std::string before = testTempPath("before.s1p"), after = testTempPath("after.s1p");
    // Resonates near 14.12 MHz, inside the swept range, so the curves have a real dip to draw.
    const SeriesRlc rlc{50, 10e-6, 12.7e-12};
    writeTouchstone(sweepOf(rlc, 13e6, 15.5e6, 101), before, "Hz", "S", "RI");
    // Another unit and parameter than the first file, so one plot has to bring both onto the same
    // axes.
    writeTouchstone(sweepOf(SeriesRlc{45, 9.8e-6, 12.7e-12}, 13e6, 15.5e6, 101), after, "MHz", "Z", "RI");
    struct Format
    {
        const char* ending;
        // None of these holds a zero byte, so strlen below covers the full signature.
        const char* magic;
    } formats[] = {{".svg", "<?xml"}, {".png", "\x89PNG\r\n\x1a\n"}, {".pdf", "%PDF-"}};
    for (const char* kind : {"swr", "rl", "rx", "z", "smith"})
        for (const Format& f : formats)
        {
            SCOPED_TRACE(std::string(kind) + f.ending);
            const std::string out = testTempPath(std::string("plot-") + kind + f.ending);
            const ProgramRun run = runQorax("plot " + before + " " + after + " --kind " + kind + " -o " + out);
            // Ends the test on failure, as the checks that follow need a picture.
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
                // Read in full, because the closing tag lies at the end and shows that the drawing
                // was written out completely.
                std::ifstream in(out);
                // The extra parentheses around the first iterator keep this from being parsed as a
                // function declaration.
                const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_NE(all.find("</svg>"), std::string::npos);
            }
            std::remove(out.c_str());
        }
}

TEST(PlotCommand, RefusesWhatItCannotDraw)
{
    const std::string sweep = testTempPath("sweep.s1p");
    writeTouchstone(sweepOf(SeriesRlc{50, 10e-6, 12.7e-12}, 13e6, 15e6, 21), sweep, "Hz", "S", "RI");
    // Covers a wrong ending, an unknown kind and an unwritable folder for both PNG and SVG. The
    // last case shows that tdr refuses .pdf, which plot accepts.
    struct Case
    {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"plot " + sweep + " -o " + testTempPath("x.jpg"), "x.jpg: the picture's name must end in one of"},
        {"plot " + sweep + " -o " + testTempPath("x.svg") + " --kind polar", "--kind polar"},
        {"plot " + sweep + " -o /nonexistent/dir/x.png", "/nonexistent/dir/x.png: cannot be written"},
        {"plot " + sweep + " -o /nonexistent/dir/x.svg", "/nonexistent/dir/x.svg: cannot be written"},
        {"tdr " + sweep + " -o " + testTempPath("x.pdf"), "x.pdf: the picture's name must end in one of .svg .png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runQorax(c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}
}  // namespace
}  // namespace qorax
