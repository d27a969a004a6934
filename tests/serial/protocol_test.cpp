#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lcd/LCD.h"
#include "window/protocol.h"
#include "rig.h"

using namespace vboard;

namespace
{
// A sweep point as the protocol prints it: MHz, R and X.
const std::regex kPointLine(R"((\d+\.\d{6}),(-?\d+\.\d{2}),(-?\d+\.\d{2})\r)");

size_t carriageReturns(const std::vector<LineByte>& bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), [](const LineByte& b) { return b.value == '\r'; });
}

// The expected reply with "#" for the R and X of a sweep point.
bool replyMatches(const std::string& reply, const std::string& pattern)
{
    std::string re;
    for (char c : pattern)
        if (c == '#')
            re += R"(-?\d+\.\d{2},-?\d+\.\d{2})";
        else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            re += std::string("\\") + c;
        else
            re += c;
    return std::regex_match(reply, std::regex(re));
}

std::string printable(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t")
               : c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

class RemoteControlTest : public ::testing::Test
{
protected:
    // Remote control on its own: a touch ends it and it is entered again.
    void SetUp() override
    {
        rig.start();
        ASSERT_TRUE(rig.knock());
    }

    std::string exchange(const std::string& input, size_t lines) { return rig.exchange(input, lines); }

    // Types `input`, checks the reply against `expected` (a pattern of replyMatches) and
    // returns it.
    std::string expectReply(const std::string& input, const std::string& expected)
    {
        const std::string reply = exchange(input, std::count(expected.begin(), expected.end(), '\r'));
        EXPECT_TRUE(replyMatches(reply, expected)) << "sent \"" << printable(input) << "\": got \""
                                                   << printable(reply) << "\", expected \"" << printable(expected)
                                                   << "\"";
        return reply;
    }

    Rig rig{idealRig("r:50", &PROTOCOL_Proc)};
    Board& board = rig.board;
    qorax_sim::Instrument& instrument = rig.instrument;
    Usart3& serial = rig.serial;
    Tsc2046& touch = rig.touch;
};

} // namespace

TEST_F(RemoteControlTest, AnswersEveryLineAsTheAnalyzerWould)
{
    const std::string longLine = std::string(60, ' ') + "ver" + std::string(37, 'x'); // 100 characters
    struct Case
    {
        std::string input;
        std::string reply; // '#' stands for the R,X of a sweep point
    };
    // In order: the centre and span carry from one line to the next.
    const Case cases[] = {
        // Power-on centre 10 MHz, span 100 kHz.
        {"frx2\r", "9.950000,#\r10.000000,#\r10.050000,#\rOK\r"},
        {"ver\r", "AA-170 201\r"},
        {"VER\r", "AA-170 201\r"},
        {"Ver\r", "AA-170 201\r"},
        {"  ver \r", "AA-170 201\r"},
        {"\tver\t\r", "AA-170 201\r"},
        {std::string("v\0er\r", 5), "AA-170 201\r"},
        {"version\r", "ERROR\r"},
        {"ver\n", "AA-170 201\r"},
        {"ver\r\n", "AA-170 201\rERROR\r"},
        {"frx1\r\n", "9.950000,#\r10.050000,#\rOK\rERROR\r"}, // an empty line does not stop a sweep
        {"\r", "ERROR\r"},
        {"  \t \r", "ERROR\r"},
        {longLine + "\r", "AA-170 201\r"},
        {"amx\r", "OK\r"},
        {"phase\r", "OK\r"},
        {"delta\r", "OK\r"},
        {"offset\r", "ERROR\r"},
        {"onx\r", "ERROR\r"},
        {"hello\r", "ERROR\r"},
        {"fq 7000000\r", "ERROR\r"},
        {"fq\t7000000\r", "ERROR\r"},
        {"fqx\r", "ERROR\r"},
        {"fq\r", "ERROR\r"},
        {"fq99999\r", "ERROR\r"},
        {"frx1\r", "9.950000,#\r10.050000,#\rOK\r"}, // the refused centre left 10 MHz
        {"fq7000000khz\r", "OK\r"},
        {"sw0\r", "OK\r"},
        {"frx1\r", "7.000000,#\r7.000000,#\rOK\r"},
        {"sw\r", "ERROR\r"},
        {"sw 5\r", "ERROR\r"},
        {"frx0\r", "ERROR\r"},
        {"frx\r", "ERROR\r"},
        {"frx 1\r", "ERROR\r"},
        {"FQ100000\r", "OK\r"},
        {"sw1000000\r", "ERROR\r"}, // half the span would reach below the synthesizer's floor
        {"frx1\r", "0.100000,#\r0.100000,#\rOK\r"},
        {"fq1000000\r", "OK\r"},
        {"sw100\r", "OK\r"},
        {"frx3\r", "0.999950,#\r0.999983,#\r1.000016,#\r1.000049,#\rOK\r"}, // 33 Hz steps
        {"fq30000001\r", "OK\r"},
        {"sw0\r", "OK\r"},
        {"frx1\r", "30.000000,#\r30.000000,#\rOK\r"}, // printed through single precision
    };
    for (const Case& c : cases)
    {
        const std::string reply = expectReply(c.input, c.reply);
        // Every point of the 50 ohm resistor within the synthesizer's range reads as one.
        for (std::sregex_iterator m(reply.begin(), reply.end(), kPointLine), end; m != end; ++m)
        {
            if (std::atof((*m)[1].str().c_str()) < 0.1)
                continue;
            EXPECT_NEAR(std::atof((*m)[2].str().c_str()), 50.0, 2.0) << "R in " << printable(m->str());
            EXPECT_NEAR(std::atof((*m)[3].str().c_str()), 0.0, 2.0) << "X in " << printable(m->str());
        }
    }
}

TEST_F(RemoteControlTest, FrequenciesBeyondTheSynthesizerAreRefusedAndChangeNothing)
{
    struct Case
    {
        std::string input;
        std::string reply;
    };
    // In order, from the power-on centre 10 MHz and span 100 kHz. The synthesizer's highest
    // frequency is 160 MHz: a sweep with a point above it would measure 160 MHz instead.
    const Case cases[] = {
        {"fq99999999999999999999\r", "ERROR\r"},
        {"fq4294967296\r", "ERROR\r"},
        {"sw99999999999999999999\r", "ERROR\r"},
        {"frx4294967295\r", "ERROR\r"}, // 2^32 points
        {"frx99999999999999999999\r", "ERROR\r"},
        {"fq1000000000\r", "ERROR\r"},
        {"frx1\r", "9.950000,#\r10.050000,#\rOK\r"},
        {"fq000000000007000000\r", "OK\r"}, // leading zeros: it fits
        {"frx1\r", "6.950000,#\r7.050000,#\rOK\r"},
        // The sweep's end may reach 160 MHz but not pass it.
        {"sw0\r", "OK\r"},
        {"fq160000000\r", "OK\r"},
        {"sw1\r", "ERROR\r"},
        {"fq160000001\r", "ERROR\r"},
        {"fq4294967295\r", "ERROR\r"},
        {"frx1\r", "160.000000,#\r160.000000,#\rOK\r"},
        {"fq159999999\r", "OK\r"},
        {"sw2\r", "OK\r"},
        {"sw3\r", "ERROR\r"},
        {"fq160000000\r", "ERROR\r"},
        {"fq159000000\r", "OK\r"},
        {"sw4000000\r", "ERROR\r"}, // across 160 MHz
        {"sw2000000\r", "OK\r"},
        {"frx2\r", "158.000000,#\r159.000000,#\r160.000000,#\rOK\r"},
        {"sw4294967285\r", "ERROR\r"},
        // Nor may its start fall below the synthesizer's floor, 100 kHz.
        {"sw0\r", "OK\r"},
        {"fq100000\r", "OK\r"},
        {"sw1\r", "OK\r"}, // half of it rounds down to nothing
        {"sw2\r", "ERROR\r"},
        {"sw200000\r", "ERROR\r"},
        {"sw300000\r", "ERROR\r"},
        {"frx1\r", "0.100000,#\r0.100001,#\rOK\r"},
        {"fq80050000\r", "OK\r"},
        {"sw159900000\r", "OK\r"}, // from 100 kHz to 160 MHz
        {"fq80049999\r", "ERROR\r"},
        {"frx1\r", "0.100000,#\r160.000000,#\rOK\r"},
        {"sw200000\r", "OK\r"},
        {"fq199999\r", "ERROR\r"},
        {"fq200000\r", "OK\r"},
        {"fq7000000\r", "OK\r"},
        {"frx1\r", "6.900000,#\r7.100000,#\rOK\r"},
    };
    for (const Case& c : cases)
        expectReply(c.input, c.reply);
}

TEST_F(RemoteControlTest, RepliesToABurstComeWholeAndInOrder)
{
    struct Case
    {
        const char* name;
        std::string burst;
        std::string reply;
    };
    std::string vers, versReplies;
    for (int i = 0; i < 50; i++)
    {
        vers += "ver\r";
        versReplies += "AA-170 201\r";
    }
    const Case cases[] = {
        {"50 ver", vers, versReplies},
        // Lines sent with the sweep's line wait for its end.
        {"50 ver behind a sweep", "frx2\r" + vers, "9.950000,#\r10.000000,#\r10.050000,#\rOK\r" + versReplies},
        {"settings, a sweep and ver", "fq14000000\rsw1000000\rfrx5\rver\r",
         "OK\rOK\r13.500000,#\r13.700000,#\r13.900000,#\r14.100000,#\r14.300000,#\r14.500000,#\rOK\rAA-170 201\r"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string reply = exchange(c.burst, std::count(c.reply.begin(), c.reply.end(), '\r'));
        EXPECT_TRUE(replyMatches(reply, c.reply)) << printable(reply);
        EXPECT_EQ(instrument.serial().transmitted().size(), reply.size());
    }
}

TEST_F(RemoteControlTest, ALineSentDuringASweepStopsItThereAndIsAnswered)
{
    const Si5351a& synth = instrument.synth();
    struct Case
    {
        const char* name;
        std::string sweep, line;
        size_t sentOfPoint; // bytes of the fourth point sent before the line
        std::string answer; // what follows the point under way
    };
    const Case cases[] = {
        {"off while frx5000 measures", "frx5000\r", "off\r", 0, "OK\r"},
        {"off while a point of frx5000 is sent", "frx5000\r", "off\r", 5, "OK\r"},
        {"off during the longest sweep", "frx4294967294\r", "off\r", 0, "OK\r"},
        {"in upper case", "frx5000\r", "OFF\r", 0, "OK\r"},
        // The empty lines are answered in their turn but stop nothing.
        {"lines ended by CR LF", "frx5000\r\n", "off\r\n", 0, "ERROR\rOK\rERROR\r"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        serial.clearTransmitted();
        serial.receive(c.sweep);
        ASSERT_TRUE(board.runUntil([&] { return carriageReturns(serial.transmitted()) == 3; }, seconds(5)));
        ASSERT_TRUE(synth.output(0).enabled);
        const size_t third = serial.transmitted().size();
        ASSERT_TRUE(board.runUntil([&] { return serial.transmitted().size() == third + c.sentOfPoint; }, seconds(1)));
        const Picos arrived = serial.receive(c.line);
        board.runFor(seconds(2));

        // At most the point under way, then the answer, and nothing more.
        const std::string after = serial.transmittedText().substr(third);
        ASSERT_TRUE(std::regex_match(after, std::regex(R"((\d+\.\d{6},-?\d+\.\d{2},-?\d+\.\d{2}\r)?)" + c.answer)))
            << printable(after);
        EXPECT_FALSE(synth.output(0).enabled);
        EXPECT_FALSE(synth.output(1).enabled);

        // The answer comes right behind that point, so within the time the point took.
        const std::vector<LineByte>& sent = serial.transmitted();
        const size_t answerAt = sent.size() - c.answer.size();
        std::vector<Picos> pointEnds;
        for (size_t i = 0; i < answerAt; i++)
            if (sent[i].value == '\r')
                pointEnds.push_back(sent[i].at);
        const Picos lastPoint = pointEnds.back();
        const Picos pointTime = lastPoint - pointEnds[pointEnds.size() - 2];
        const Picos answerFirst = sent[answerAt].at;
        const Picos frame = serial.lineFrameTime();
        EXPECT_LE(answerFirst - std::max(lastPoint, arrived), 2 * frame);
        EXPECT_LE(answerFirst - arrived, pointTime + 2 * frame) << "the point took " << pointTime << " ps";
    }
}

// Lines run in the order sent: an off typed during the sweep waits behind the pipelined ver.
TEST_F(RemoteControlTest, ALaterLineWaitsBehindAPipelinedOne)
{
    serial.clearTransmitted();
    serial.receive("frx5\rver\r");
    ASSERT_TRUE(board.runUntil([&] { return carriageReturns(serial.transmitted()) == 3; }, seconds(5)));
    serial.receive("off\r");
    board.runFor(seconds(2));
    const std::string sweep = "9.950000,#\r9.970000,#\r9.990000,#\r10.010000,#\r10.030000,#\r10.050000,#\rOK\r";
    EXPECT_TRUE(replyMatches(serial.transmittedText(), sweep + "AA-170 201\rOK\r"))
        << printable(serial.transmittedText());
}

TEST_F(RemoteControlTest, BytesWithoutALineEndLeaveTheSweepRunning)
{
    serial.clearTransmitted();
    serial.receive("frx3\r");
    ASSERT_TRUE(board.runUntil([&] { return carriageReturns(serial.transmitted()) == 1; }, seconds(5)));
    serial.receive("ve");
    board.runFor(seconds(1));
    EXPECT_TRUE(replyMatches(serial.transmittedText(), "9.950000,#\r9.983333,#\r10.016666,#\r10.049999,#\rOK\r"))
        << printable(serial.transmittedText());
    // They begin the next line.
    EXPECT_EQ(exchange("r\r", 1), "AA-170 201\r");
}

TEST_F(RemoteControlTest, OnAndOffSwitchTheTestSignal)
{
    const Si5351a& synth = instrument.synth();
    ASSERT_EQ(exchange("fq7100000\rsw0\rfrx1\r", 5).substr(0, 9), "OK\rOK\r7.1");
    const SynthOutput measuring = synth.output(0);
    ASSERT_TRUE(measuring.enabled);
    ASSERT_NEAR(measuring.hz, 7.1e6, 7.1e6 * 1e-3);

    ASSERT_EQ(exchange("off\r", 1), "OK\r");
    EXPECT_FALSE(synth.output(0).enabled);
    EXPECT_FALSE(synth.output(1).enabled);
    ASSERT_EQ(exchange("on\r", 1), "OK\r");
    EXPECT_TRUE(synth.output(0).enabled);
    EXPECT_TRUE(synth.output(1).enabled);
    EXPECT_EQ(synth.output(0).hz, measuring.hz) << "back at the last frequency measured";
}

TEST_F(RemoteControlTest, TouchIsSeenOnlyWhileASweepLineIsBeingSent)
{
    std::string wholeSweep;
    for (int khz = 9950; khz <= 10050; khz += 10)
    {
        char point[32];
        std::snprintf(point, sizeof point, "%d.%03d000,#\r", khz / 1000, khz % 1000);
        wholeSweep += point;
    }
    struct Case
    {
        const char* name;
        Picos tapLength; // 0: held until the window has ended
        std::string reply;
        int exits;
    };
    // The window stays open after the first case.
    const Case cases[] = {
        {"a tap while the second point is measured", millis(2), wholeSweep + "OK\r", 0},
        {"held from the end of the first line, seen while the second is sent", 0, "9.950000,#\r9.960000,#\r", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        serial.clearTransmitted();
        serial.receive("frx10\r");
        ASSERT_TRUE(board.runUntil([&] { return carriageReturns(serial.transmitted()) == 1; }, seconds(5)));
        if (c.tapLength == 0)
        {
            touch.hold(160, 120, board.now());
            ASSERT_TRUE(board.runUntil([&] { return rig.windowExits() == 1; }, seconds(5)));
            touch.release(board.now() + millis(50));
        }
        else
        {
            touch.press(160, 120, board.now() + millis(1), c.tapLength);
            board.runUntil([&] { return carriageReturns(serial.transmitted()) == 12; }, seconds(5));
        }
        board.runFor(millis(500));
        const std::string reply = serial.transmittedText();
        EXPECT_TRUE(replyMatches(reply, c.reply)) << printable(reply);
        EXPECT_EQ(rig.windowExits(), c.exits);
    }
}

TEST_F(RemoteControlTest, TouchEndsTheWindowAndTheNextVisitStartsAfresh)
{
    // A partial line, then a touch while the window waits for more.
    serial.receive("ve");
    board.runFor(millis(10));
    touch.hold(160, 120, board.now());
    ASSERT_TRUE(board.runUntil([&] { return rig.windowExits() == 1; }, seconds(1)));

    // The window opens again at once but waits for the finger to lift; what is typed
    // meanwhile is thrown away on entry.
    board.runFor(millis(300));
    serial.receive("ver\r");
    board.runFor(millis(300));
    touch.release(board.now());
    board.runFor(millis(400));
    EXPECT_EQ(rig.windowExits(), 1);
    EXPECT_EQ(serial.transmittedText(), "");

    // The partial line from the last visit is gone too: "r" alone is no command.
    EXPECT_EQ(exchange("r\r", 1), "ERROR\r");
    EXPECT_EQ(exchange("ver\r", 1), "AA-170 201\r");
}

TEST_F(RemoteControlTest, ScreenShowsOnlyTheTwoTitleLines)
{
    const LcdController& lcd = instrument.lcd();
    bool firstLine = false, secondLine = false;
    for (int y = 0; y < LcdController::kScreenHeight; y++)
        for (int x = 0; x < LcdController::kScreenWidth; x++)
        {
            const uint16_t c = lcd.content(x, y);
            if (c == LCD_BLACK)
                continue;
            ASSERT_EQ(c, LCD_WHITE) << x << "," << y;
            ASSERT_GE(x, 25) << y;
            ASSERT_GE(y, 60) << x;
            ASSERT_LT(y, 140) << x;
            (y < 100 ? firstLine : secondLine) = true;
        }
    EXPECT_TRUE(firstLine);
    EXPECT_TRUE(secondLine);
}
