// The protocol client against a scripted instrument on a pseudo-terminal: the races of
// off with a sweep's end, replies out of turn, and the knock's clean-up.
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

namespace qorax
{
namespace
{
// Answers each CR-ended line the program sends with what `answer` returns.
class ScriptedInstrument
{
public:
    explicit ScriptedInstrument(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer))
    {
        int slave = -1;
        EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        port_ = ttyname(slave);
        close(slave);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedInstrument()
    {
        done_ = true;
        thread_.join();
        close(master_);
    }
    const std::string& port() const { return port_; }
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
            if (poll(&readable, 1, 20) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, size_t(n));
            for (size_t cr; (cr = pending.find('\r')) != std::string::npos;)
            {
                const std::string line = pending.substr(0, cr);
                pending.erase(0, cr + 1);
                {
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

std::string setting(const std::string& line) { return line.rfind("fq", 0) == 0 || line.rfind("sw", 0) == 0 ? "OK\r" : ""; }

const Segment kThreePoints{14000000, 100000, 3};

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
        ScriptedInstrument fake([&](const std::string& line) -> std::string {
            if (line == "frx2")
                return "14.000000,50.00,0.00\r";
            return line == "off" ? c.afterOff : setting(line);
        });
        auto link = Link::open(fake.port(), 9600);
        Instrument instrument(*link);
        std::atomic<bool> stop{true};
        size_t points = 0;
        EXPECT_FALSE(instrument.sweep(kThreePoints, [&](uint32_t, std::complex<double>) { ++points; }, &stop));
        EXPECT_EQ(points, c.points);
        EXPECT_FALSE(link->readLine(0.3)) << "a reply left over";
    }
}

TEST(Protocol, RepliesOutOfTurnAreALinkFault)
{
    const char* cases[] = {"ERROR\r", "14.000000,50.00,0.00\r14.300000,50.00,0.00\r", "14.000000,50.00\r",
                           "14.000000,50.00,0.00\rOK\r"};
    for (const char* reply : cases)
    {
        SCOPED_TRACE(reply);
        ScriptedInstrument fake([&](const std::string& line) { return line == "frx2" ? reply : setting(line); });
        auto link = Link::open(fake.port(), 9600);
        Instrument instrument(*link);
        EXPECT_THROW(instrument.sweep(kThreePoints, [](uint32_t, std::complex<double>) {}, nullptr), LinkError);
    }
}

TEST(Protocol, KnockEndsAStraySweepAndSkipsLateAnswers)
{
    // The window opens after two knocks; a sweep of an earlier program is still sending.
    int knocks = 0;
    ScriptedInstrument fake([&](const std::string& line) -> std::string {
        if (line.empty())
            return ++knocks <= 2 ? "" : "ERROR\rERROR\r";
        if (line == "off")
            return "OK\r";
        return line == "ver" ? "AA-170 201\r" : "ERROR\r";
    });
    auto link = Link::open(fake.port(), 9600);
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
