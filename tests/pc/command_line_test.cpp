// The command line as a new user meets it: options in either place, and every refusal
// naming what it refused in plain words and numbers, before anything is sent.
#include <gtest/gtest.h>

#include <fstream>

#include "program_run.h"

namespace
{
TEST(CommandLine, RefusalsSayWhatAndTheRange)
{
    const std::string file = testTempPath("not-a-port.txt");
    std::ofstream(file) << "text\n";
    struct Case
    {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"swep 7M 7.2M", 2, "unknown command 'swep'; the commands: info, sweep, monitor, report, plot, tdr"},
        // --port after the command is the program's own: it reaches the port's check.
        {"sweep 7M 7.2M --port " + file, 2, file + ": a regular file, not a serial device"},
        {"--port " + testing::TempDir() + " info", 2, ": a folder, not a serial device"},
        {"sweep 1e300 2M", 2, "START 1e+300 Hz: outside what the instrument measures (100 kHz to 160 MHz)"},
        {"sweep 1M 2M -n 99999999999", 2, "-n: 99999999999 is not a whole number from 1 to 4294967295"},
        {"sweep 1M 2M --repeat 0", 2, "--repeat: 0 is not a whole number from 1 to 4294967295"},
        {"monitor 1M --count -1", 2, "--count: -1 is not a whole number from 0 to 4294967295"},
        {"monitor 1M --interval 1e400", 2, "--interval: 1e400 is not a number of 0 or more"},
        {"report x.s1p --max-swr 0.5", 2, "--max-swr: 0.5 is not a number of 1 or more"},
        {"--timeout 0 info", 2, "--timeout: 0 is not a number from 0.1 to 86400"},
        {"sweep 1M 2M --timeout 1e400", 2, "--timeout: 1e400 is not a number from 0.1 to 86400"},
        {"--version", 0, "qorax 1.0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runQorax(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_LT(run.output.size(), 400u) << "a message this long holds no plain number";
    }
}
}  // namespace
