/*
 * Checks how command-line arguments become an options structure, and which message a wrong one
 * gives. The tests pass bare argument lists to a helper that adds the program name and calls the
 * parser; errors and the help text come back as exceptions. Some defaults depend on other options,
 * so the pacing and the serial choice are checked in combination. Scripts are read during parsing,
 * which is why their temporary files must exist by then.
 */
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "temp_path.h"

#include "sim/options.h"

using namespace qorax_sim;

namespace
{
// Takes the list by value, because the program name is put in front of it. The pointers collected
// below refer to these strings, so the list must not change once they are taken.
Options parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "qorax-sim");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// Returns the parser's message, or a marker text when the arguments pass, so that a wrongly
// accepted case shows up plainly in the comparison.
std::string usageError(const std::vector<std::string>& args)
{
    try
    {
        parse(args);
    }
    catch (const UsageError& e)
    {
        return e.what();
    }
    return "(accepted)";
}

// A script on disk for the length of a test. The file is complete once the constructor returns,
// since the temporary stream closes at the end of its statement, and it is removed with the
// object.
class ScriptFile
{
public:
    explicit ScriptFile(const std::string& text) : path_(testTempPath("script.txt"))
    {
        std::ofstream(path_) << text;
    }
    ~ScriptFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
} // namespace

TEST(Options, DefaultsServeAPersonOnAPseudoTerminal)
{
    const Options o = parse({});
    EXPECT_EQ(o.serial.kind, SerialChoice::Kind::Pty);
    EXPECT_EQ(o.instrument.load, vboard::kDefaultAntennaLoad);
    EXPECT_FALSE(o.instrument.idealFrontEnd);
    // The settings without a default are empty here, which is different from being set to 0 or to
    // an empty text.
    EXPECT_FALSE(o.stateFolder);
    EXPECT_FALSE(o.touchCalibration);
    EXPECT_TRUE(o.realTime);
    EXPECT_FALSE(o.scriptFile);
    EXPECT_FALSE(o.durationSeconds);
    EXPECT_FALSE(o.viewPort);
}

TEST(Options, ValuesReachTheirFields)
{
    const Options o = parse({"--serial", "tcp:5000", "--load", "r:75", "--frontend", "ideal", "--state", "dir",
                             "--touch-cal", "auto", "--duration", "2.5", "--view", "http:8080"});
    EXPECT_EQ(o.serial.kind, SerialChoice::Kind::Tcp);
    EXPECT_EQ(o.serial.port, 5000);
    EXPECT_EQ(o.instrument.load, "r:75");
    EXPECT_TRUE(o.instrument.idealFrontEnd);
    EXPECT_EQ(o.stateFolder, "dir");
    EXPECT_TRUE(o.touchCalibration);
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_EQ(o.viewPort, 8080);
    EXPECT_EQ(parse({"--serial", "none"}).serial.kind, SerialChoice::Kind::None);
    // The value may also follow an equals sign, and port 0 is a valid number, not a missing one.
    EXPECT_EQ(parse({"--serial=tcp:0"}).serial.port, 0);
    const SerialChoice linked = parse({"--serial", "pty:/tmp/q/ttyQORAX"}).serial;
    EXPECT_EQ(linked.kind, SerialChoice::Kind::Pty);
    EXPECT_EQ(linked.link, "/tmp/q/ttyQORAX");
    EXPECT_EQ(parse({}).serial.link, "");
}

TEST(Options, PacingFollowsWhoIsInvolved)
{
    ScriptFile script("wait 1\n");
    struct Case
    {
        std::vector<std::string> args;
        bool realTime;
        SerialChoice::Kind serial;
    };
    // A terminal runs in real time by default. Without a serial line, or with a script or --hold,
    // the time runs free, and a view brings real time back for --serial none. An explicit
    // --realtime or --fast overrides these defaults. A script also turns the serial line off
    // unless one is asked for, and asking for one does not bring real time back.
    const Case cases[] = {
        {{}, true, SerialChoice::Kind::Pty},
        {{"--fast"}, false, SerialChoice::Kind::Pty},
        {{"--serial", "none"}, false, SerialChoice::Kind::None},
        {{"--serial", "none", "--realtime"}, true, SerialChoice::Kind::None},
        {{"--serial", "none", "--view", "http:0"}, true, SerialChoice::Kind::None},
        {{"--script", script.path()}, false, SerialChoice::Kind::None},
        {{"--script", script.path(), "--realtime"}, true, SerialChoice::Kind::None},
        {{"--script", script.path(), "--serial", "pty"}, false, SerialChoice::Kind::Pty},
        {{"--hold", "--view", "http:0"}, false, SerialChoice::Kind::Pty},
        {{"--hold", "--view", "http:0", "--realtime"}, true, SerialChoice::Kind::Pty},
    };
    for (const Case& c : cases)
    {
        const Options o = parse(c.args);
        // Joins the arguments into a label, so that a failure shows which command line caused it.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(o.realTime, c.realTime) << line;
        EXPECT_EQ(o.serial.kind, c.serial) << line;
    }
    EXPECT_EQ(parse({"--script", script.path()}).script.size(), 1u);
    EXPECT_TRUE(parse({"--hold", "--view", "http:0"}).hold);
    EXPECT_FALSE(parse({"--view", "http:0"}).hold);
}

TEST(Options, EachBadOptionGetsOneMessageNamingIt)
{
    // The first line is valid and the second is not, so the message must carry line number 2.
    ScriptFile script("wait 1\nwait x\n");
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    // The texts are compared whole, so any change of wording in the parser must be repeated here.
    // The ports 65536 and -1 lie just outside the range at either end, and "5s" shows that a
    // number followed by other characters is refused.
    const Case cases[] = {
        {{"--bogus"}, "The following argument was not expected: --bogus"},
        {{"extra"}, "The following argument was not expected: extra"},
        {{"--load"}, "--load: 1 required LOAD missing"},
        {{"--serial", "com1"}, "--serial: 'com1' is none of pty, pty:LINK, tcp:PORT, none"},
        {{"--serial", "pty:"}, "--serial: 'pty:': the link name is empty"},
        {{"--serial", "tcp:"}, "--serial: 'tcp:': the port must be a number 0..65535"},
        {{"--serial", "tcp:65536"}, "--serial: 'tcp:65536': the port must be a number 0..65535"},
        {{"--serial", "tcp:-1"}, "--serial: 'tcp:-1': the port must be a number 0..65535"},
        {{"--load", "r:abc"}, "--load: load 'r:abc': bad value 'abc' for r"},
        {{"--frontend", "perfect"}, "--frontend: perfect not in {typical,ideal}"},
        {{"--state", ""}, "--state: the folder name is empty"},
        {{"--touch-cal", "manual"}, "--touch-cal: 'manual' is not auto"},
        {{"--realtime", "--fast"}, "--realtime and --fast exclude each other"},
        {{"--hold", "--serial", "tcp:0"}, "--hold needs --view: nothing else could let the time run"},
        {{"--duration", "0"}, "--duration: '0' is not a number of seconds above 0"},
        {{"--duration", "5s"}, "--duration: '5s' is not a number of seconds above 0"},
        {{"--view", "8080"}, "--view: '8080' is not http:PORT"},
        {{"--view", "http:x"}, "--view: 'http:x': the port must be a number 0..65535"},
        {{"--script", "/no/such/script.txt"}, "--script: cannot read /no/such/script.txt"},
        {{"--script", script.path()}, script.path() + ":2: wait: duration 'x' is not a whole number"},
    };
    // The first argument labels a failure, so each case needs at least one.
    for (const Case& c : cases)
        EXPECT_EQ(usageError(c.args), c.message) << c.args[0];
}

TEST(Options, HelpListsEveryOption)
{
    try
    {
        parse({"--help"});
        // Reached only if the parser returns normally; help is expected to arrive as an exception
        // that carries the text.
        FAIL() << "no help";
    }
    catch (const HelpRequested& help)
    {
        // The list is kept by hand: a new option is checked only after it has been added here.
        for (const char* option : {"--serial", "--load", "--frontend", "--state", "--touch-cal", "--realtime",
                                   "--fast", "--hold", "--script", "--duration", "--view"})
            EXPECT_NE(std::string(help.what()).find(option), std::string::npos) << option;
    }
}
