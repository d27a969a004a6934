// The program's three formats written and read back, other programs' files, and files
// the reader must refuse with the file and line named.
#include <gtest/gtest.h>

#include "temp_path.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "pc/errors.h"
#include "input_error.h"
#include "pc/json_file.h"
#include "pc/quantities.h"
#include "pc/sweep_files.h"

namespace qorax
{
namespace
{
// Replaces a file left under the same name. The temporary stream is closed before the path is
// returned, so a caller can read the file at once.
std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = testTempPath(name);
    std::ofstream(path) << content;
    return path;
}

// Returns the bytes as text. A file that is absent and one that is empty both give an empty
// string, so a comparison of two results should rest on at least one that is known to have
// content.
std::string slurp(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Three readings: one outside the calibration grid, one with a spread, one near the rim
// with an uncertainty.
Sweep fixture(bool partial)
{
    Sweep sweep;
    // In each reading the two numbers after the impedance are the spreads of |Γ| and of its phase
    // in degrees, then comes the uncertainty of |Γ|, then the uncorrected mark. NaN stands for "no
    // uncertainty given", while a spread that was not measured is 0. The second reading carries
    // both spreads and the mark, the third the only uncertainty, so a format that mixes up these
    // fields is caught.
    sweep.points = {{1e6, {75, -12.5}, 0, 0, std::nan(""), false},
                    {80e6, {20, 30}, 0.0012, 0.35, std::nan(""), true},
                    {147.5e6, {0.6, -48}, 0, 0, 0.0042, false}};
    sweep.partial = partial;
    // Notes are text here, even "3"; the JSON writer turns that one into a number, and the reader
    // has to give the text back.
    sweep.notes = {{"ver", "AA-170 201"}, {"time", "2026-12-21T16:03:03Z"}, {"points", "3"}};
    if (partial)
        sweep.notes["stopped"] = "stopped by Ctrl-C after 3 of 5 readings";
    return sweep;
}

// Writes the fixture in each format, complete and partial, and reads it back. The file ending
// alone selects the format for both writer and reader. Each row states what its format can keep,
// so a new format needs a row with its own tolerance and flags.
TEST(SweepFiles, EachFormatReadsBack)
{
    struct Case
    {
        const char* file;
        // CSV prints two decimals, so rounding may shift a value by up to 0.005 ohm; the other two
        // formats keep far more digits.
        double ohms;       // what the format keeps of R and X
        bool marks;        // uncorrected marks and spreads
        bool notes;
    } cases[] = {
        {"sweep.s1p", 1e-6, true, true},
        {"sweep.json", 1e-9, true, true},
        {"sweep.csv", 0.005, false, false},
    };
    for (const Case& c : cases)
        for (bool partial : {false, true})
        {
            SCOPED_TRACE(std::string(c.file) + (partial ? " partial" : ""));
            const Sweep written = fixture(partial);
            const std::string path = testTempPath(c.file);
            writeSweep(written, path);
            const Sweep read = readSweep(path);
            ASSERT_EQ(read.points.size(), written.points.size());
            for (size_t i = 0; i < read.points.size(); ++i)
            {
                // CSV prints MHz with six decimals, a step of 1 Hz, so half a hertz is the largest
                // rounding error.
                EXPECT_NEAR(read.points[i].hz, written.points[i].hz, 0.5);
                EXPECT_NEAR(read.points[i].z.real(), written.points[i].z.real(), c.ohms);
                EXPECT_NEAR(read.points[i].z.imag(), written.points[i].z.imag(), c.ohms);
                if (c.marks)
                {
                    EXPECT_EQ(read.points[i].uncorrected, written.points[i].uncorrected);
                    EXPECT_NEAR(read.points[i].gammaMagStdDev, written.points[i].gammaMagStdDev, 1e-9);
                    EXPECT_NEAR(read.points[i].gammaPhaseStdDevDeg, written.points[i].gammaPhaseStdDevDeg, 1e-9);
                    // NaN is not equal to itself, so whether an uncertainty exists is compared
                    // first and its value only where there is one.
                    EXPECT_EQ(std::isnan(read.points[i].gammaMagUncertainty),
                              std::isnan(written.points[i].gammaMagUncertainty));
                    if (!std::isnan(written.points[i].gammaMagUncertainty))
                    {
                        EXPECT_NEAR(read.points[i].gammaMagUncertainty, written.points[i].gammaMagUncertainty, 1e-9);
                    }
                }
            }
            // Checked for CSV too: it drops the notes, but a partial sweep must still read back as
            // partial.
            EXPECT_EQ(read.partial, partial);
            if (c.notes)
            {
                EXPECT_EQ(read.notes, written.notes);
            }
        }
}

// A note whose text is a number is written without quotes, one that merely contains digits stays a
// string. Together with the round trip above this fixes both directions: "3" goes out as 3 and
// comes back as "3".
TEST(SweepFiles, JsonNotesThatAreNumbersAreNumbers)
{
    std::ostringstream json;
    writeJson(fixture(false), json);
    EXPECT_NE(json.str().find("\"points\": 3,"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("\"ver\": \"AA-170 201\""), std::string::npos) << json.str();
}

TEST(SweepFiles, CsvColumns)
{
    std::ostringstream three, all;
    // The last argument chooses between the three basic columns and the full set.
    writeCsv(fixture(false), three, false);
    writeCsv(fixture(false), all, true);
    EXPECT_EQ(three.str(), "MHz,R,X\n1.000000,75.00,-12.50\n80.000000,20.00,30.00\n147.500000,0.60,-48.00\n");
    std::istringstream rows(all.str());
    std::string header, first, second;
    std::getline(rows, header);
    std::getline(rows, first);
    std::getline(rows, second);
    EXPECT_EQ(header, "MHz,R,X,SWR,RL_dB,Z_abs,Gamma_mag,Gamma_phase_deg,Gamma_mag_single_sd,"
                      "Gamma_phase_single_sd_deg,Gamma_mag_U,Uncorrected");
    // 75 - 12.5j against 50 ohm: Γ = (25 - 12.5j) / (125 - 12.5j).
    const std::complex<double> gamma = reflection({75, -12.5});
    // The SWR is about 1.57, as |Γ| is 27.95 / 125.62 = 0.2225. Only its first two characters,
    // "1.", are compared: with the 22 before them they make up the 24 taken from the row.
    EXPECT_EQ(first.substr(0, 24), "1.000000,75.00,-12.50," + std::to_string(swr(gamma)).substr(0, 2));
    EXPECT_NE(first.find(",no"), std::string::npos) << first;
    // The spreads print with five and three decimals. The empty field between the two commas is
    // the missing uncertainty, which must not appear as a number or as nan.
    EXPECT_NE(second.find(",0.00120,0.350,,yes"), std::string::npos) << second;
    // All columns read back, the uncertainty too.
    const Sweep read = readSweep(writeFile("all.csv", all.str()));
    EXPECT_NEAR(read.points.at(2).gammaMagUncertainty, 0.0042, 1e-9);
    EXPECT_NEAR(read.points.at(1).gammaMagStdDev, 0.0012, 1e-9);
}

// Files with the older names must stay readable: the CSV headings and JSON keys lack the word
// "single". In the Touchstone row the spreads stand behind the "!", so the reader cannot simply
// throw comments away.
TEST(SweepFiles, SpreadsUnderTheirEarlierNames)
{
    // As qorax 1.0 wrote them.
    const char* files[][2] = {
        {"old.csv", "MHz,R,X,Gamma_mag_sd,Gamma_phase_sd_deg\n14.0,50,0,0.002,0.5\n"},
        {"old.json", R"({"points": [{"hz": 14e6, "r": 50, "x": 0, "gamma_mag_sd": 0.002, "gamma_phase_sd_deg": 0.5}]})"},
        {"old.s1p", "# Hz S RI R 50\n14000000 0 0 ! sd_gamma=0.002 sd_phase_deg=0.5\n"},
    };
    for (const auto& [name, content] : files)
    {
        // A copy, as the sweep it comes from is a temporary that ends with this statement.
        const Reading reading = readSweep(writeFile(name, content)).points.at(0);
        EXPECT_NEAR(reading.gammaMagStdDev, 0.002, 1e-12) << name;
        EXPECT_NEAR(reading.gammaPhaseStdDevDeg, 0.5, 1e-12) << name;
        // An absent uncertainty reads as NaN, not as 0, which would claim a perfect reading.
        EXPECT_TRUE(std::isnan(reading.gammaMagUncertainty)) << name;
    }
}

// A locale with a decimal comma, as a German desktop has: files keep their '.'.
struct CommaDecimal : std::numpunct<char>
{
    // Streams ask this facet for the decimal point, so 14.1 would print as 14,1 and, in a CSV
    // file, split into two columns.
    char do_decimal_point() const override { return ','; }
};

// Writes the same sweep twice to the same path, before and under the comma locale, and compares
// the bytes. The first text has to be read before the second write replaces it.
TEST(SweepFiles, DecimalPointWhateverTheLocale)
{
    for (const char* file : {"locale.s1p", "locale.csv", "locale.json"})
    {
        const std::string path = testTempPath(file);
        writeSweep(fixture(false), path, true);
        const std::string plain = slurp(path);
        // The new locale becomes the default of streams created from here on and owns the facet,
        // so nothing needs deleting. It has no name, so the C library's locale, which printf uses,
        // stays as it was.
        const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
        writeSweep(fixture(false), path, true);
        // Put back before the comparison, so that the tests that follow run under the earlier
        // locale.
        std::locale::global(before);
        EXPECT_EQ(slurp(path), plain) << file;
    }
}

// Each row holds one habit of other programs: units in headings, columns in another order, a byte
// order mark, Windows line ends, no heading at all (MHz, R, X), or a two-port file. In the file
// with noise data the frequency drops from 0.0141 to 0.01 GHz; there the drop starts the noise
// section and is no error.
TEST(SweepFiles, OtherProgramsFiles)
{
    struct Case
    {
        const char* file;
        const char* content;
        double hz;
        // The first reading's impedance. With R 50, a normalised Z of 1.5 + 0.5j is 75 + 25j ohm,
        // and S = 0.2 is 50 * 1.2 / 0.8 = 75 ohm. For the Y matrix, port 1 sees 0.04 - 0.04 * 0.04
        // / (0.04 + 0.02) = 0.01333 siemens, again 75 ohm.
        std::complex<double> z;
    } cases[] = {
        {"maker.s1p", "# MHz Z RI R 50\n14 1.5 0.5\n14.1 1 0\n", 14e6, {75, 25}},
        {"other.S1P", "! saved by another program\n# HZ S RI R 50\n14000000 0.2 0\n", 14e6, {75, 0}},
        {"rows.csv", "14.000000,50.00,-3.25\n14.100000,51.00,0.00\n", 14e6, {50, -3.25}},
        {"khz.csv", "Freq(kHz),R,X\r\n14000,50,1\r\n", 14e6, {50, 1}},
        {"bom.s1p", "\xEF\xBB\xBF# MHz S RI R 50\n14 0.2 0\n", 14e6, {75, 0}},
        {"bom.csv", "\xEF\xBB\xBF" "14.0,50,1\n14.1,50,1\n", 14e6, {50, 1}},
        {"hz.csv", "Freq (Hz),R,X\n14000000,50,2\n", 14e6, {50, 2}},
        {"named-by-name.csv", "f [GHz],X,R\n0.014,2,50\n", 14e6, {50, 2}},
        {"words.csv", "Frequency,Resistance (ohm),Reactance (ohm),SWR\n14,50,3,1.06\n", 14e6, {50, 3}},
        {"re-im.csv", "MHz,Im(Z),Re(Z)\n14,3,50\n", 14e6, {50, 3}},
        {"version2.s1p",
         "[Version] 2.0\n# MHz Z RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Reference] 75\n"
         "[Begin Information]\nnot 1 data\n[End Information]\n[Network Data]\n14 100 25\n14.1 100 25\n[End]\n",
         14e6, {100, 25}},  // version 2's Z in ohms, not normalised
        {"version2-two-port.s2p",
         "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Network Data]\n"
         "14 0.2 0 0.9 0 0.9 0 0.1 0\n",
         14e6, {75, 0}},
        {"with-noise.s2p", "# GHz S MA R 50\n0.014 0.2 0 0.9 10 0.9 10 0.3 0\n0.0141 0.2 0 0.9 10 0.9 10 0.3 0\n"
                           "0.01 1.2 0.5 45 0.3\n",
         14e6, {75, 0}},
        // A 100 ohm shunt's Z matrix, port 2 ending in 50 ohm: 100 || 50 at port 1.
        {"shunt.s2p", "# MHz Z RI R 50\n14 2 0 2 0 2 0 2 0\n", 14e6, {100.0 / 3, 0}},
        // A 25 ohm series resistor's Y matrix in siemens: 25 + 50 at port 1.
        {"series.s2p",
         "[Version] 2.0\n# MHz Y RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Network Data]\n"
         "14 0.04 0 -0.04 0 -0.04 0 0.04 0\n",
         14e6, {75, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Sweep sweep = readSweep(writeFile(c.file, c.content));
        ASSERT_FALSE(sweep.points.empty());
        EXPECT_NEAR(sweep.points[0].hz, c.hz, 1e-3);
        EXPECT_NEAR(sweep.points[0].z.real(), c.z.real(), 1e-9);
        EXPECT_NEAR(sweep.points[0].z.imag(), c.z.imag(), 1e-9);
        EXPECT_FALSE(sweep.partial);
        EXPECT_FALSE(sweep.points[0].uncorrected);
    }
}

// Γ = 1 makes 50 * (1 + Γ) / (1 - Γ) a division by zero. The reading still has to give Γ = 1 back,
// and the derived CSV columns must come out without nan.
TEST(SweepFiles, AnIdealOpenKeepsItsReflection)
{
    const Sweep sweep = readSweep(writeFile("open.s1p", "# Hz S RI R 50\n1000000 1 0\n"));
    const std::complex<double> gamma = reflection(sweep.points.at(0).z);
    EXPECT_NEAR(gamma.real(), 1, 1e-9);
    EXPECT_NEAR(gamma.imag(), 0, 1e-9);
    std::ostringstream csv;
    writeCsv(sweep, csv, true);
    EXPECT_EQ(csv.str().find("nan"), std::string::npos) << csv.str();
}

// Each refusal must name the file first, then the place, then the cause. Lines count from 1,
// headings and comments included, and so do JSON points: the second entry is "point 2".
TEST(SweepFiles, BadFilesNameFileAndLine)
{
    struct Case
    {
        const char* file;
        const char* content;
        const char* where;
        // A part of the message that is particular to this cause, so a refusal for some other
        // reason does not pass. The wrapped two-port row, for instance, expects 9 values: the
        // frequency and four pairs.
        const char* why;
    } cases[] = {
        {"truncated.s1p", "# Hz S RI R 50\n1000000 0.1 0\n2000000 0.1", "line 3", "found 2 values"},
        {"no-options.s1p", "! a comment\n1000000 0.1 0\n", "line 2", "option line"},
        {"falling.s1p", "# Hz S RI R 50\n2000000 0.1 0\n1000000 0.1 0\n", "line 3", "not above"},
        {"nan.s1p", "# Hz S RI R 50\n1000000 nan 0\n", "line 2", "'nan'"},
        {"bad-mark.s1p", "# Hz S RI R 50\n1000000 0.1 0 ! sd_gamma=x\n", "line 2", "sd_gamma=x"},
        {"truncated.csv", "MHz,R,X\n1.000000,50.00,0.00\n2.000000,50.0", "line 3", "3 columns, found 2"},
        {"falling.csv", "MHz,R,X\n2.0,50,0\n1.0,50,0\n", "line 3", "not above"},
        {"nan.csv", "MHz,R,X\n1.0,NaN,0\n", "line 2", "'NaN'"},
        {"empty.csv", "MHz,R,X\n", "empty.csv: ", "no data rows"},
        {"truncated.json", "{\"points\": [\n {\"hz\": 1e6, \"r\": 50, \"x\": 0},\n", "line 3", "unexpected end of input"},
        {"nan.json", "{\"points\": [\n {\"hz\": 1e6, \"r\": NaN, \"x\": 0}]}\n", "line 2", "invalid literal"},
        {"falling.json", "{\"points\": [{\"hz\": 2e6, \"r\": 50, \"x\": 0}, {\"hz\": 1e6, \"r\": 50, \"x\": 0}]}",
         "point 2", "not above"},
        {"no-x.json", "{\"points\": [{\"hz\": 2e6, \"r\": 50}]}", "point 1", "'x'"},
        {"comma.s1p", "# MHz S RI R 50\n14,0 0,2 0\n", "line 2", "'14,0' has a decimal comma"},
        {"semicolons.csv", "Freq;R;X\n14,0;50;0\n", "line 1", "separated by ';'"},
        {"semicolons-bare.csv", "14,1;50;0\n", "line 1", "decimal comma"},
        {"commas.csv", "MHz,R,X\n14,0,50,0,1,5\n", "line 2", "found 6 (a decimal comma?"},
        {"hz-read-as-mhz.csv", "Freq,R,X\n14000000,50,0\n", "line 2", "14000000 read in MHz, as no header names a "
                                                                      "unit, is above 10 GHz"},
        {"no-rx.csv", "Freq,SWR,RL\n14,1.5,14\n", "line 1", "no R and X"},
        {"s11.csv", "Freq (MHz),Re(S11),Im(S11)\n14,0.2,0\n", "line 1", "no R and X"},
        {"four.s4p", "# MHz S RI R 50\n14 0.2 0 0.9 0 0.9 0 0.1 0\n", "line 2", "a 4-port file is not read"},
        {"three.ts", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 3\n", "line 3", "a 3-port file is not read"},
        {"mixed.ts", "[Version] 2.0\n# MHz S RI R 50\n[Mixed-Mode Order] D2,1\n", "line 3", "mixed-mode"},
        {"version3.ts", "[Version] 3.0\n", "line 1", "version '3.0' is not read"},
        {"upper.s2p", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Matrix Format] Upper\n", "line 4",
         "[Matrix Format] Upper is not read"},
        {"wrapped.s2p", "# MHz S RI R 50\n14 0.2 0 0.9 0\n0.9 0 0.1 0\n", "line 2", "expected 9 values"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = writeFile(c.file, c.content);
        try
        {
            readSweep(path);
            // Marks the test as failed but goes on to the remaining rows. An exception of another
            // type is not caught here and fails the test.
            ADD_FAILURE() << "read without complaint";
        }
        catch (const InputError& e)
        {
            const std::string message = e.what();
            // rfind with position 0 can match only at the start, so this requires the message to
            // begin with the path.
            EXPECT_EQ(message.rfind(path, 0), 0u) << message;
            EXPECT_NE(message.find(c.where), std::string::npos) << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
    }
}

// Covers an ending that names no format, a directory that does not exist, and a folder in place of
// a file. The last two messages are compared whole, so their wording is part of the test.
TEST(SweepFiles, WrongEndingsAndMissingFiles)
{
    EXPECT_THROW(writeSweep(fixture(false), testTempPath("sweep.txt")), InputError);
    EXPECT_THROW(writeSweep(fixture(false), "/nonexistent/dir/sweep.s1p"), InputError);
    const std::string missing = inputErrorOf([] { readSweep("/nonexistent/dir/sweep.s1p"); });
    EXPECT_EQ(missing, "/nonexistent/dir/sweep.s1p: cannot be read: No such file or directory");
    // The folder has a valid ending, so the refusal is about the folder and not the name. Creating
    // it again on a later run is no error.
    const std::string folder = testTempPath("folder.s1p");
    std::filesystem::create_directories(folder);
    EXPECT_EQ(inputErrorOf([&] { readSweep(folder); }), folder + ": is a folder, not a sweep file");
}
}  // namespace
}  // namespace qorax
