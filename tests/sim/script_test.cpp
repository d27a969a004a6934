/*
 * Feeds script text to parseScript and checks either the steps it returns or the exact message of
 * the ScriptError it throws. Accepted scripts go through expectSteps, which compares the returned
 * steps field by field with a hand-written list. Rejected scripts sit in a table and are parsed
 * one by one, the whole message being compared. For bad loads the expected wording is taken from
 * vboard::parseLoad at run time, so the script parser has to pass that message on unchanged. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include "analog/load_description.h"
#include "sim/script.h"

using namespace qorax_sim;
using Kind = Step::Kind;

namespace
{
// What one parsed step must hold. Fields that a kind of step does not use are still compared, and
// must be 0, empty or Normal. The jumper stands last with a default, so that only the lines for
// jumper steps need to give it.
struct Expected
{
    Kind kind;
    int line;
    int x, y;
    uint64_t ms;
    std::string text;
    vboard::Jumper jumper = vboard::Jumper::Normal;
};

void expectSteps(const std::vector<Step>& steps, const std::vector<Expected>& expected)
{
    // A wrong count ends the comparison here, before the loop could index past the shorter list.
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); i++)
    {
        // Every step fails on the same source lines below, so the index is what tells which one it
        // was.
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_EQ(steps[i].line, expected[i].line);
        EXPECT_EQ(steps[i].x, expected[i].x);
        EXPECT_EQ(steps[i].y, expected[i].y);
        EXPECT_EQ(steps[i].ms, expected[i].ms);
        EXPECT_EQ(steps[i].text, expected[i].text);
        EXPECT_EQ(steps[i].jumper, expected[i].jumper);
    }
}
} // namespace

TEST(ScriptParser, ReadsEveryStepWithItsLineNumber)
{
    const std::string text = "# go to remote control\n"
                             "\n"
                             "tap 0 0\r\n"
                             "  hold 319 239 500   # the far corner\n"
                             "press 10 20\n"
                             "release\n"
                             "wait 0\n"
                             "wait forever\n"
                             "screenshot out/screen.png\n"
                             "screenshot \"my screen.png\"\n"
                             "send fq14000000\n"
                             "send \"\"\n"
                             "send \" ver\\t\"\n"
                             "expect OK\n"
                             "expect \"AA-170 201\\r\" 2000\n"
                             "expect a#b\n"
                             "load r:5\n"
                             "load \"tline:len=3,vf=0.66,load=rlc:series,r=10,c=100p\"\n"
                             "jumper hw\n"
                             "jumper normal\n"
                             "quit\n";
    // A # after a blank starts a comment, as on the hold line, but inside a word it is text: "a#b"
    // arrives whole. Doubled backslashes in the C++ literal reach the parser as one, so it sees \t
    // within the quotes and must turn it into a tab itself. An expect without a timeout gets
    // Step::kExpectTimeoutMs, while one with 2000 keeps its own.
    expectSteps(parseScript(text, "s.txt"),
                {
                    {Kind::Tap, 3, 0, 0, 0, ""},
                    {Kind::Hold, 4, 319, 239, 500, ""},
                    {Kind::Press, 5, 10, 20, 0, ""},
                    {Kind::Release, 6, 0, 0, 0, ""},
                    {Kind::Wait, 7, 0, 0, 0, ""},
                    {Kind::Wait, 8, 0, 0, Step::kForever, ""},
                    {Kind::Screenshot, 9, 0, 0, 0, "out/screen.png"},
                    {Kind::Screenshot, 10, 0, 0, 0, "my screen.png"},
                    {Kind::Send, 11, 0, 0, 0, "fq14000000"},
                    {Kind::Send, 12, 0, 0, 0, ""},
                    {Kind::Send, 13, 0, 0, 0, " ver\t"},
                    {Kind::Expect, 14, 0, 0, Step::kExpectTimeoutMs, "OK"},
                    {Kind::Expect, 15, 0, 0, 2000, "AA-170 201\r"},
                    {Kind::Expect, 16, 0, 0, Step::kExpectTimeoutMs, "a#b"},
                    {Kind::Load, 17, 0, 0, 0, "r:5"},
                    {Kind::Load, 18, 0, 0, 0, "tline:len=3,vf=0.66,load=rlc:series,r=10,c=100p"},
                    {Kind::Jumper, 19, 0, 0, 0, "", vboard::Jumper::Calibration},
                    {Kind::Jumper, 20, 0, 0, 0, "", vboard::Jumper::Normal},
                    {Kind::Quit, 21, 0, 0, 0, ""},
                });
}

TEST(ScriptParser, EscapesGiveAnyByte)
{
    // After C++ has read the literal the script holds a\r\n\\\"\x41\x7e, with no quotes around it,
    // so escapes must work in a bare word as well. 0x41 is 'A' and 0x7e is '~'.
    expectSteps(parseScript("send a\\r\\n\\\\\\\"\\x41\\x7e\n", "e.txt"), {{Kind::Send, 1, 0, 0, 0, "a\r\n\\\"A~"}});
}

TEST(ScriptParser, EmptyScriptHasNoSteps)
{
    EXPECT_TRUE(parseScript("", "e.txt").empty());
    // Comments, blanks and a lone tab yield neither steps nor errors.
    EXPECT_TRUE(parseScript("# nothing\n   \n\t\n", "e.txt").empty());
}

TEST(ScriptParser, BadLinesNameFileLineAndProblem)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"tap 1 2\nfly 3\n", "f.txt:2: unknown step 'fly' (steps: tap, hold, press, release, wait, screenshot, "
                             "send, expect, load, jumper, quit)"},
        {"TAP 1 2", "f.txt:1: unknown step 'TAP' (steps: tap, hold, press, release, wait, screenshot, send, "
                    "expect, load, jumper, quit)"},
        {"tap 1", "f.txt:1: tap: expected X Y"},
        {"tap 1 2 3", "f.txt:1: tap: unexpected '3' (expected X Y)"},
        {"tap 320 0", "f.txt:1: tap: x '320' is outside 0..319"},
        {"press 0 240", "f.txt:1: press: y '240' is outside 0..239"},
        {"tap -1 0", "f.txt:1: tap: x '-1' is not a whole number"},
        {"tap 1.5 0", "f.txt:1: tap: x '1.5' is not a whole number"},
        {"tap \"1\" 0", "f.txt:1: tap: x '1' is not a whole number"},
        {"hold 1 2", "f.txt:1: hold: expected X Y MS"},
        {"hold 1 2 0", "f.txt:1: hold: duration '0' is outside 1..86400000"},
        {"release now", "f.txt:1: release: unexpected 'now' (expected nothing)"},
        {"wait", "f.txt:1: wait: expected MS or forever"},
        {"wait soon", "f.txt:1: wait: duration 'soon' is not a whole number"},
        {"wait 99999999999999999999", "f.txt:1: wait: duration '99999999999999999999' is not a whole number"},
        {"screenshot shot.jpg", "f.txt:1: screenshot: 'shot.jpg' does not end in .png"},
        {"screenshot a b.png", "f.txt:1: screenshot: unexpected 'b.png' (expected FILE.png (in double quotes "
                               "when it has blanks))"},
        {"send", "f.txt:1: send: expected LINE (in double quotes when it has blanks)"},
        {"send fq 7000000", "f.txt:1: send: unexpected '7000000' (expected LINE (in double quotes when it has "
                            "blanks))"},
        {"expect", "f.txt:1: expect: expected TEXT [TIMEOUT_MS] (TEXT in double quotes when it has blanks)"},
        {"expect \"\"", "f.txt:1: expect: the text is empty"},
        {"expect AA-170 201 5", "f.txt:1: expect: unexpected '5' (expected TEXT [TIMEOUT_MS] (TEXT in double "
                                "quotes when it has blanks))"},
        {"expect OK 0", "f.txt:1: expect: timeout '0' is outside 1..86400000"},
        {"send \"ver", "f.txt:1: missing closing \""},
        {"send \"ver\"x", "f.txt:1: a blank must follow the closing \""},
        {"send a\\q", "f.txt:1: unknown escape \\q"},
        {"send a\\x4", "f.txt:1: \\x needs two hex digits"},
        {"\"tap\" 1 2", "f.txt:1: a step begins with its name, not with a quoted string"},
        {"load", "f.txt:1: load: expected SPEC (a load description as --load takes)"},
        {"load r:5 r:50", "f.txt:1: load: unexpected 'r:50' (expected SPEC (a load description as --load takes))"},
        {"jumper", "f.txt:1: jumper: expected hw or normal"},
        {"jumper HW", "f.txt:1: jumper: 'HW' is neither hw nor normal"},
        {"quit\n\n\nquit now\n", "f.txt:4: quit: unexpected 'now' (expected nothing)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            parseScript(c.text, "f.txt");
            // Reached only if nothing was thrown. ADD_FAILURE does not return, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch (const ScriptError& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(ScriptParser, BadLoadIsNamedByLineWithTheParsersMessage)
{
    // The last spec is the transmission line accepted above, cut off before its load= part. All
    // four must fail while the script is parsed, before any step could run.
    for (const std::string spec : {"r:-5", "q:1", "s1p:/no/such.s1p", "tline:len=3,vf=0.66"})
    {
        // Stays empty if parseLoad accepts the spec, and the assertion below then stops the test
        // instead of comparing with a message that never came.
        std::string parserMessage;
        try
        {
            vboard::parseLoad(spec);
        }
        catch (const vboard::LoadError& e)
        {
            parserMessage = e.what();
        }
        ASSERT_FALSE(parserMessage.empty()) << spec;
        try
        {
            parseScript("wait 10\nload " + spec + "\n", "f.txt");
            ADD_FAILURE() << "accepted: " << spec;
        }
        catch (const ScriptError& e)
        {
            EXPECT_EQ(std::string(e.what()), "f.txt:2: load: " + parserMessage);
        }
    }
}
