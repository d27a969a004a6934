/*
 * Feeds small Touchstone texts to the reader and checks the impedance, the error message or the
 * notice that comes back. Most tests write the text to a temporary file and construct a
 * TouchstoneLoad from its path; the option-line test calls the reader directly on a string stream.
 * Parsing happens during construction, so malformed input shows up as a LoadError there, whereas a
 * query outside the data is answered and leaves a notice on the load.
 */
#include <gtest/gtest.h>

#include "temp_path.h"

#include <fstream>
#include <sstream>

#include "analog/load_description.h"
#include "analog/touchstone_load.h"
#include "rf/touchstone_reader.h"

namespace vboard
{
namespace
{
using Complex = std::complex<double>;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is handed to a reader. Opening truncates, so tests can reuse one name for row
// after row.
std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = testTempPath(name);
    std::ofstream(path) << content;
    return path;
}

// Returns the text of the LoadError that the action throws. Another exception type passes through
// to the test framework. If nothing is thrown, the failure is recorded here and the empty result
// makes the callers' searches fail as well.
std::string errorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const LoadError& e)
    {
        return e.what();
    }
    ADD_FAILURE() << "no LoadError";
    return {};
}

// S rows follow z = R(1+s)/(1-s): s = 0.5 with R = 50 gives 50*1.5/0.5 = 150 ohm, and -6.0206 dB
// is the same magnitude 0.5. A magnitude of 0.2 at 90 degrees is 0.2j, hence 50*(0.96+0.4j)/1.04.
// Z and Y rows hold values relative to R, so z = 3 means 150 ohm and y = 2 means 25 ohm. Between 0
// at 1 MHz and 0.5 at 3 MHz, the reflection at 2 MHz is 0.25, or 83.3 ohm; averaging the
// impedances would give 100.
TEST(Touchstone, UnitsFormatsAndReferenceTable)
{
    struct Case
    {
        const char* name;
        const char* content;
        double hz;
        Complex expected;
    } cases[] = {
        {"RI in MHz", "# MHz S RI R 50\n10 0.5 0\n20 0.5 0\n", 15e6, {150, 0}},
        {"MA in kHz", "# kHz S MA R 50\n1000 0.5 180\n2000 0.5 180\n", 1.5e6, {50.0 / 3, 0}},
        {"MA in Hz", "# Hz S MA R 50\n1e6 0.2 90\n2e6 0.2 90\n", 1e6,
         {50 * 0.96 / 1.04, 50 * 0.4 / 1.04}},
        {"DB in GHz", "# GHz S DB R 50\n0.001 -6.0206 0\n0.002 -6.0206 0\n", 1.2e6, {150, 0}},
        {"Z normalised to R", "# MHz Z RI R 50\n1 3 0\n2 3 0\n", 1.5e6, {150, 0}},
        {"Z in MA", "# MHz Z MA R 75\n1 2 0\n2 2 0\n", 1.5e6, {150, 0}},
        {"Y normalised to R", "# MHz Y RI R 50\n1 2 0\n2 2 0\n", 1.5e6, {25, 0}},
        {"reference 75 ohm", "# MHz S MA R 75\n1 0.5 180\n2 0.5 180\n", 1.5e6, {25, 0}},
        {"lower-case options", "# mhz s ri r 50\n1 0 0\n2 0 0\n", 1.5e6, {50, 0}},
        {"options in another order", "# RI R 25 MHz\n1 0 0\n2 0 0\n", 1.5e6, {25, 0}},
        {"defaults without option line: GHz, MA, 50 ohm", "0.01 0.2 90\n0.02 0.2 90\n", 15e6,
         {50 * 0.96 / 1.04, 50 * 0.4 / 1.04}},
        {"only R given: GHz and MA stay", "# R 100\n0.01 0.5 0\n0.02 0.5 0\n", 15e6, {300, 0}},
        {"comments, blank lines and CRLF",
         "! header\r\n\r\n# MHz S RI R 50 ! options\r\n! between\r\n1 0 0 ! first\r\n  2 0 0\r\n!\r\n",
         2e6, {50, 0}},
        {"later option lines are ignored", "# MHz S RI R 50\n1 0 0\n# GHz S MA R 10\n2 0 0\n",
         1.5e6, {50, 0}},
        {"reflection, not impedance, is interpolated", "# MHz S RI R 50\n1 0 0\n3 0.5 0\n", 2e6,
         {50 * 1.25 / 0.75, 0}},
        {"imaginary parts interpolate too", "# MHz S RI R 50\n1 0 -0.2\n2 0 0.2\n", 1.75e6,
         {50 * 0.99 / 1.01, 50 * 0.2 / 1.01}},
        {"first point exactly", "# MHz S RI R 50\n1 0.5 0\n2 0 0\n", 1e6, {150, 0}},
        {"last point exactly", "# MHz S RI R 50\n1 0 0\n2 0.5 0\n", 2e6, {150, 0}},
        {"single point", "# MHz S RI R 50\n7 0.5 0\n", 7e6, {150, 0}},
        {"Z normalised to R", "# MHz Z RI R 50\n1 0.5 0.2\n2 0.5 0.2\n", 1.5e6, {25, 10}},
        {"Z in MA against 75 ohm", "# kHz Z MA R 75\n1000 1 90\n2000 1 90\n", 1.5e6, {0, 75}},
        {"Y normalised to R", "# MHz Y RI R 50\n1 0.5 0\n2 0.5 0\n", 1.5e6, {100, 0}},
        {"Y in DB", "# Hz Y DB R 50\n1e6 6.0206 0\n2e6 6.0206 0\n", 1.5e6, {25, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row overwrites the same file, so the load has to be built after the write and
        // within the same pass.
        TouchstoneLoad load(writeFile("table.s1p", c.content));
        Complex z = load.impedance(c.hz);
        EXPECT_NEAR(z.real(), c.expected.real(), 1e-3);
        EXPECT_NEAR(z.imag(), c.expected.imag(), 1e-3);
    }
}

TEST(Touchstone, MalformedFilesNameFileAndLine)
{
    struct Case
    {
        const char* name;
        const char* content;
        // Text that locates the error. A file without data has no line to blame, so that row
        // expects the path followed directly by a colon.
        const char* where;
        const char* why;
    } cases[] = {
        {"two values", "# MHz S RI R 50\n1 0 0\n2 0.5\n", "line 3", "found 2 values"},
        {"four values", "# MHz S RI R 50\n1 0 0 0\n", "line 2", "found 4 values"},
        {"not a number", "! c\n# MHz S RI R 50\n1 abc 0\n", "line 3", "'abc'"},
        {"number with garbage", "# MHz S RI R 50\n1.5x 0 0\n", "line 2", "'1.5x'"},
        {"decreasing frequency", "# MHz S RI R 50\n2 0 0\n1 0 0\n", "line 3", "not above"},
        {"repeated frequency", "# MHz S RI R 50\n1 0 0\n1 0 0\n", "line 3", "not above"},
        {"negative frequency", "# MHz S RI R 50\n-1 0 0\n", "line 2", "negative"},
        {"unknown format", "# MHz S XY R 50\n1 0 0\n", "line 1", "'XY'"},
        {"two-port parameters", "# MHz H RI R 50\n1 0 0\n", "line 1", "only one-port S, Z or Y"},
        {"impedance without reflection", "# MHz Z RI R 50\n1 -1 0\n", "line 2", "no reflection"},
        {"not a number: nan", "# MHz S RI R 50\n1 0 0\n2 nan 0\n", "line 3", "'nan'"},
        {"R without value", "# MHz S RI R\n1 0 0\n", "line 1", "reference resistance"},
        {"zero reference", "# MHz S RI R 0\n1 0 0\n", "line 1", "positive"},
        {"no data", "! nothing\n# MHz S RI R 50\n", "bad.s1p: ", "no data"},
        {"magnitude beyond a double", "# MHz S MA R 50\n1 1e999 0\n", "line 2", "'1e999'"},
        {"negative magnitude", "# MHz S MA R 50\n1 0.5 0\n2 -0.5 0\n", "line 3", "magnitude -0.5"},
        {"decibels beyond a double", "# MHz S DB R 50\n1 7000 0\n", "line 2", "'7000 0'"},
        {"real part beyond a double", "# MHz S RI R 50\n1 0 -1e400\n", "line 2", "'-1e400'"},
        {"frequency beyond a double", "# GHz S RI R 50\n1e300 0 0\n", "line 2", "1e300"},
        {"option line after data", "! c\n1 0 0\n# MHz S RI R 50\n2 0 0\n", "line 3", "before the data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = writeFile("bad.s1p", c.content);
        // The load is constructed inside the lambda because the constructor is what throws.
        std::string message = errorOf([&] { TouchstoneLoad load(path); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

TEST(Touchstone, RequiredOptionLine)
{
    std::istringstream good("! made by hand\n\n# MHz S RI R 50\n1 0.5 0\n");
    EXPECT_EQ(rf::readTouchstone(good, "good.s1p", rf::OptionLine::Required).points.at(0).hz, 1e6);
    std::istringstream bare("! cut at the top\n14000000 0.5 0\n");
    std::string message = errorOf([&] { rf::readTouchstone(bare, "bare.s1p", rf::OptionLine::Required); });
    EXPECT_NE(message.find("bare.s1p, line 2: data before any option line"), std::string::npos) << message;
}

TEST(Touchstone, MissingFileIsNamed)
{
    std::string message = errorOf([] { TouchstoneLoad load("/nonexistent/dir/x.s1p"); });
    EXPECT_NE(message.find("/nonexistent/dir/x.s1p"), std::string::npos) << message;
}

// Queries beyond either end return the edge value unchanged instead of extrapolating, and the
// notice names the file and its range. Both end points belong to the range: 1000000 Hz gives no
// notice, 999999 Hz does.
TEST(Touchstone, OutsideTheDataTheNearestEdgeHoldsAndIsNoticed)
{
    // S11 0.2 at 1 MHz is 75 ohm, 0.5 at 2 MHz is 150 ohm.
    std::string path = writeFile("range.s1p", "# MHz S RI R 50\n1 0.2 0\n2 0.5 0\n");
    struct Case
    {
        double hz;
        double ohms;
        bool noticed;
    };
    // At 1.5 MHz the reflection is halfway between 0.2 and 0.5, so 0.35 gives 50*1.35/0.65, about
    // 103.8 ohm.
    const Case cases[] = {{1e6, 75, false}, {2e6, 150, false}, {1.5e6, 50 * 1.35 / 0.65, false},
                          {999999.0, 75, true}, {100.0, 75, true}, {2000001.0, 150, true}, {1e9, 150, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        // A fresh load for each row keeps a notice raised by one frequency from being seen by the
        // next.
        TouchstoneLoad load(path);
        const Complex z = load.impedance(c.hz);
        EXPECT_NEAR(z.real(), c.ohms, 1e-9);
        EXPECT_NEAR(z.imag(), 0.0, 1e-9);
        if (c.noticed)
        {
            EXPECT_NE(load.notice().find(path), std::string::npos) << load.notice();
            EXPECT_NE(load.notice().find("1000000 Hz .. 2000000 Hz"), std::string::npos) << load.notice();
        }
        else
            EXPECT_EQ(load.notice(), "");
    }
    // Behind a line, too.
    std::unique_ptr<Load> line = parseLoad("tline:len=1,vf=0.66,load=s1p:" + path);
    // The in-range query comes first, so the empty notice is checked before the 3 MHz query raises
    // one. The line has to pass on the notice of the load it ends in.
    line->impedance(1.5e6);
    EXPECT_EQ(line->notice(), "");
    line->impedance(3e6);
    EXPECT_NE(line->notice().find("1000000 Hz .. 2000000 Hz"), std::string::npos) << line->notice();
}

}  // namespace
}  // namespace vboard
