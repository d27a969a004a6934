/*
 * Checks the amateur band plans at three levels: the built-in ones looked up by name, CSV text
 * parsed from a stream, and a band file passed to the report command. The parser tests feed string
 * streams, so the file name they pass serves only to label errors. The last test writes real files
 * and runs the program, checking that a parse error reaches the user with its file and line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pc/band_plan.h"
#include "input_error.h"
#include "program_run.h"
#include "temp_path.h"

namespace qorax
{
namespace
{
TEST(BandPlan, RegionsDifferWhereTheirPlansDo)
{
    struct Case
    {
        const char* plan;
        size_t bands;
        double stop80m;
        double stop40m;
        double stop2m;
    } cases[] = {
        {"iaru1", 15, 3.8e6, 7.2e6, 146e6},
        {"iaru2", 14, 4.0e6, 7.3e6, 148e6},
        {"iaru3", 14, 3.9e6, 7.2e6, 148e6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plan);
        const std::vector<Band> plan = bandPlan(c.plan);
        ASSERT_EQ(plan.size(), c.bands);
        EXPECT_EQ(plan.front().name, "2200m");
        EXPECT_EQ(plan.front().startHz, 135.7e3);
        EXPECT_EQ(plan.back().name, "2m");
        EXPECT_EQ(plan.back().stopHz, c.stop2m);
        // Strictly greater, so bands must ascend and may not even share an edge; starting at 1
        // gives each band a predecessor.
        for (size_t i = 1; i < plan.size(); ++i)
            EXPECT_GT(plan[i].startHz, plan[i - 1].stopHz) << plan[i].name;
        for (const Band& b : plan)
        {
            if (b.name == "80m")
            {
                EXPECT_EQ(b.stopHz, c.stop80m);
            }
            if (b.name == "40m")
            {
                EXPECT_EQ(b.stopHz, c.stop40m);
            }
        }
    }
}

TEST(BandPlan, OwnFileWithCommentsAndHeader)
{
    // Only the last line is a band: the comment, the header and the empty line yield none. The
    // CRLF ends and the blanks around the commas must not reach the name or the numbers.
    std::istringstream in("# my club's contest plan\r\nname,start_hz,stop_hz\r\n\r\n20m CW , 14000000 , 14070000\r\n");
    const std::vector<Band> plan = parseBandPlan(in, "club.csv");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].name, "20m CW");
    EXPECT_EQ(plan[0].startHz, 14e6);
    EXPECT_EQ(plan[0].stopHz, 14.07e6);
}

TEST(BandPlan, BadFilesNameFileAndLine)
{
    struct Case
    {
        const char* name;
        const char* content;
        const char* message;
    } cases[] = {
        {"two fields", "20m,14000000\n", "bands.csv, line 1: expected 'name,start_hz,stop_hz', found 2"},
        {"four fields", "# c\n20m,1,2,3\n", "bands.csv, line 2: expected"},
        {"trailing comma", "20m,14000000,14350000,\n", "line 1: expected"},
        {"no name", " ,14000000,14350000\n", "line 1: the band has no name"},
        {"start not a number", "20m,14M,14350000\n", "line 1: '14M' is not a frequency"},
        {"stop not a number", "a,1,2\n20m,14000000,nan\n", "line 2: 'nan' is not a frequency"},
        {"stop below start", "20m,14350000,14000000\n", "line 1: the band must start above 0 Hz"},
        {"zero start", "x,0,100\n", "line 1: the band must start above 0 Hz"},
        {"no bands", "# nothing\nname,start_hz,stop_hz\n", "bands.csv: no bands"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.content);
        const std::string message = inputErrorOf([&] { parseBandPlan(in, "bands.csv"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(BandPlan, CommandRefusesABadBandFile)
{
    const std::string bands = testTempPath("bands.csv");
    std::ofstream(bands) << "20m,14000000,14350000\n40m,7000000\n";
    const std::string sweep = testTempPath("sweep.s1p");
    // A well-formed sweep, which leaves the band file as the bad input.
    std::ofstream(sweep) << "# MHz S RI R 50\n14 0.1 0\n14.1 0.1 0\n";
    for (const std::string& bandsOption : {bands, std::string("/nonexistent/bands.csv")})
    {
        const ProgramRun run = runQorax("report " + sweep + " --bands " + bandsOption);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(bandsOption), std::string::npos) << run.output;
    }
    // Asked only of the file that exists: its second row has two fields, whereas the nonexistent
    // path has no line to report.
    EXPECT_NE(runQorax("report " + sweep + " --bands " + bands).output.find(bands + ", line 2"), std::string::npos);
}
}  // namespace
}  // namespace qorax
