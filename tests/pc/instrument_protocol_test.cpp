// The protocol client against a scripted instrument on a pseudo-terminal, which answers by
// the window's own reply rules: sweeps in any order, the races of off with a sweep's end,
// replies out of turn, refusals and the knock's clean-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/errors.h"
#include "pc/instrument.h"
#include "pc/link.h"
#include "pc/sweep_plan.h"
#include "reply_model.h"

namespace qorax
{
namespace
{
// Answers each CR-ended line the program sends with what `answer` returns.
class ScriptedInstrument
{
public:
    // The pseudo-terminal's slave side is opened just to learn its name, which port() hands to
    // Link::open; the fake keeps the master side. The thread starts in the body, not in the
    // initialiser list, because thread_ is declared before done_, mutex_ and heard_, which run()
    // uses and which must exist by then.
    explicit ScriptedInstrument(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer))
    {
        int slave = -1;
        EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        port_ = ttyname(slave);
        close(slave);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: done_ ends the loop in run(), the join waits for the thread to leave it,
    // and only then is master_ closed, so the thread never polls a closed descriptor.
    ~ScriptedInstrument()
    {
        done_ = true;
        thread_.join();
        close(master_);
    }
    const std::string& port() const { return port_; }
    // Returns a copy taken under the lock, since the instrument's thread may still be appending
    // while the test looks through it.
    std::vector<std::string> heard()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    void say(const std::string& bytes) { EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    void run()
    {
        std::string pending;
        while (!done_)
        {
            pollfd readable{master_, POLLIN, 0};
            // The 20 ms limit bounds how long the destructor waits: with nothing to read, the loop
            // comes back to look at done_ at this pace.
            if (poll(&readable, 1, 20) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            // On Linux a read from the master fails while nobody has the slave side open, as
            // before the test opens the link. That is no reason to end the thread, so it tries
            // again.
            if (n <= 0)
                continue;
            pending.append(buffer, size_t(n));
            // One read may bring half a line or several lines. Each complete one is cut off and
            // answered in order, and an unfinished rest waits in pending for the next read.
            for (size_t cr; (cr = pending.find('\r')) != std::string::npos;)
            {
                const std::string line = pending.substr(0, cr);
                pending.erase(0, cr + 1);
                {
                    // The line is recorded before it is answered, so a test that has received the
                    // answer finds the line in heard(). The lock is released before the answer is
                    // made and written.
                    std::lock_guard<std::mutex> lock(mutex_);
                    heard_.push_back(line);
                }
                say(answer_(line));
            }
        }
    }

    std::function<std::string(const std::string&)> answer_;
    int master_ = -1;
    std::string port_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<std::string> heard_;
};

// The instrument's answer to a line by its reply rules; a sweep's points read 50 ohm.
class Rules
{
public:
    // Turns the model's expected replies into the bytes a real port would carry. A Line reply
    // becomes its text and a CR; any other kind is a sweep, written out as its points and a
    // closing OK, so 3 points give four lines. A line that the model expects no reply to yields an
    // empty string, which sends nothing.
    std::string answer(const std::string& line)
    {
        std::string text;
        for (const replies::ExpectedReply& reply : model_.type(line + "\r"))
        {
            if (reply.kind == replies::ExpectedReply::Kind::Line)
            {
                text += reply.text + "\r";
                continue;
            }
            for (uint64_t i = 0; i < reply.points; ++i)
                text += replies::pointFrequency(reply.start + i * reply.step) + ",50.00,0.00\r";
            text += "OK\r";
        }
        return text;
    }

private:
    replies::ReplyModel model_;
};

// fq and sw by the rules; the test scripts the rest.
std::function<std::string(const std::string&)> settingsByRules(std::function<std::string(const std::string&)> rest)
{
    // The returned function may be copied, and the copies must share one model, because the rules
    // depend on the settings typed before. Lines that go to `rest` never reach that model.
    auto rules = std::make_shared<Rules>();
    return [rules, rest](const std::string& line) {
        return line.rfind("fq", 0) == 0 || line.rfind("sw", 0) == 0 ? rules->answer(line) : rest(line);
    };
}

// Start, step and count: 14.0, 14.1 and 14.2 MHz. The scripts below answer its sweep command as
// frx2, the two steps that follow the first point.
const Segment kThreePoints{14000000, 100000, 3};

// With stop set from the start, the script sends one point and holds the rest back until off
// arrives. The client has to tell the two endings apart by counting: an OK after 2 of 3 points is
// off's own answer, while an OK after the third point ends the sweep and a second OK is still to
// come. Either way sweep() returns false, even when all three points were delivered.
TEST(Protocol, OffAfterTheSweepEndedAnswersTwice)
{
    // The sweep's last points and OK were on their way when off came: OK, then off's OK.
    struct Case
    {
        const char* name;
        const char* afterOff;
        size_t points;
    } cases[] = {
        {"off stops the sweep", "14.100000,50.00,0.00\rOK\r", 2},
        {"the sweep ended first", "14.100000,50.00,0.00\r14.200000,50.00,0.00\rOK\rOK\r", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedInstrument fake(settingsByRules([&](const std::string& line) -> std::string {
            if (line == "frx2")
                return "14.000000,50.00,0.00\r";
            return line == "off" ? c.afterOff : "";
        }));
        auto link = Link::open(fake.port(), 9600);
        Instrument instrument(*link);
        std::atomic<bool> stop{true};
        size_t points = 0;
        EXPECT_FALSE(instrument.sweep(kThreePoints, [&](uint32_t, std::complex<double>) { ++points; }, &stop));
        EXPECT_EQ(points, c.points);
        // An unread OK would be taken as the answer to the next command, so the link must stay
        // silent for 0.3 s.
        EXPECT_FALSE(link->readLine(0.3)) << "a reply left over";
    }
}

TEST(Protocol, RepliesOutOfTurnAreALinkFault)
{
    // In turn: ERROR where a point is due, a second point at 14.3 MHz where 14.1 is due, a point
    // with a field missing, and an OK after one point of three although no off was sent.
    const char* cases[] = {"ERROR\r", "14.000000,50.00,0.00\r14.300000,50.00,0.00\r", "14.000000,50.00\r",
                           "14.000000,50.00,0.00\rOK\r"};
    for (const char* reply : cases)
    {
        SCOPED_TRACE(reply);
        ScriptedInstrument fake(settingsByRules([&](const std::string& line) { return line == "frx2" ? reply : ""; }));
        auto link = Link::open(fake.port(), 9600);
        Instrument instrument(*link);
        EXPECT_THROW(instrument.sweep(kThreePoints, [](uint32_t, std::complex<double>) {}, nullptr), LinkError);
    }
}

// The sweeps of a case share one Instrument and one set of rules, so each starts from the settings
// the previous one left behind. The jumps between the ends of the range are what make the order of
// the setting commands matter: a refused intermediate setting surfaces as an exception and fails
// the segment.
TEST(Protocol, SweepsInAnyOrderPassOnlyThroughSettingsTheInstrumentTakes)
{
    struct Request
    {
        uint32_t startHz, stopHz, points;
    };
    struct Case
    {
        const char* name;
        std::vector<Request> sweeps;
    } cases[] = {
        {"a wide sweep, then one near the top", {{100000, 160000000, 2}, {159000000, 160000000, 3}}},
        {"runs of whole steps up to the top", {{150000001, 160000000, 3}}},
        {"a narrow sweep at the top, then one at the floor", {{159000000, 160000000, 3}, {100000, 300000, 3}}},
        {"a wide sweep, then one at the floor", {{100000, 160000000, 2}, {100000, 101000, 11}}},
        {"a single point at either end", {{160000000, 160000000, 1}, {100000, 100000, 1}, {160000000, 160000000, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rules = std::make_shared<Rules>();
        ScriptedInstrument fake([rules](const std::string& line) { return rules->answer(line); });
        auto link = Link::open(fake.port(), 9600);
        Instrument instrument(*link);
        // One request may need several segments. From 150000001 to 160000000 Hz in 3 points the
        // spacing is 4999999.5 Hz, which no whole step gives.
        for (const Request& request : c.sweeps)
            for (const Segment& segment : planSweep(request.startHz, request.stopHz, request.points))
            {
                SCOPED_TRACE(std::to_string(segment.startHz) + " Hz by " + std::to_string(segment.stepHz));
                uint32_t points = 0;
                // Catching here keeps a failure to its own segment, named by the trace above, and
                // lets the remaining segments and cases run.
                try
                {
                    EXPECT_TRUE(instrument.sweep(segment, [&](uint32_t, std::complex<double>) { ++points; }, nullptr));
                }
                catch (const std::exception& e)
                {
                    ADD_FAILURE() << e.what();
                }
                EXPECT_EQ(points, segment.count);
            }
    }
}

// An ERROR to a setting is an answer, so it must arrive as RefusedError carrying the command and
// the reply, unlike the ERROR in place of a point above, which is a LinkError. An exception of
// another type escapes the catch and fails the test.
TEST(Protocol, ARefusedSettingIsNoLostLink)
{
    ScriptedInstrument fake([](const std::string& line) { return line.rfind("sw", 0) == 0 ? "ERROR\r" : "OK\r"; });
    auto link = Link::open(fake.port(), 9600);
    Instrument instrument(*link);
    try
    {
        instrument.sweep(kThreePoints, [](uint32_t, std::complex<double>) {}, nullptr);
        ADD_FAILURE() << "no refusal";
    }
    catch (const RefusedError& e)
    {
        EXPECT_NE(std::string(e.what()).find("refused 'sw0' (ERROR)"), std::string::npos) << e.what();
    }
}

TEST(Protocol, KnockEndsAStraySweepAndSkipsLateAnswers)
{
    // The window opens after two knocks; a sweep of an earlier program is still sending.
    int knocks = 0;
    // An empty line is a knock. The first two get silence; a later one brings two ERRORs at once,
    // and the surplus one must be skipped or it would be read as the answer to ver.
    ScriptedInstrument fake([&](const std::string& line) -> std::string {
        if (line.empty())
            return ++knocks <= 2 ? "" : "ERROR\rERROR\r";
        if (line == "off")
            return "OK\r";
        return line == "ver" ? "AA-170 201\r" : "ERROR\r";
    });
    auto link = Link::open(fake.port(), 9600);
    // Sent once the link is open but before connect(), so the stray point is already on its way
    // when the knocking begins. It is the sign of a running sweep that calls for the off looked
    // for below.
    fake.say("7.000000,50.00,0.00\r");
    Instrument instrument(*link);
    ASSERT_TRUE(instrument.connect(nullptr));
    EXPECT_EQ(instrument.version(), "AA-170 201");
    const std::vector<std::string> heard = fake.heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "off"), heard.end());
    EXPECT_FALSE(link->readLine(0.3)) << "a reply left over";
}
}  // namespace
}  // namespace qorax
