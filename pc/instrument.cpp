#include "instrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "errors.h"
#include "number_text.h"
#include "outside_text.h"

namespace qorax
{
namespace
{
constexpr double kKnockSeconds = 10;
constexpr double kKnockEvery = 0.5;
// A point line as the instrument writes it: "14.000000,50.00,-0.01".
constexpr size_t kPointLineBytes = 32;
// The instrument refuses any setting of centre or span whose sweep would have a point
// outside these.
constexpr uint32_t kLowestSweepHz = 100000;
constexpr uint32_t kHighestSweepHz = 160000000;

bool sweepFits(uint32_t centreHz, uint32_t spanHz)
{
    const uint64_t half = spanHz / 2;
    return centreHz >= half && centreHz - half >= kLowestSweepHz && centreHz - half + spanHz <= kHighestSweepHz;
}

struct PointLine
{
    double hz;
    std::complex<double> z;
};

std::optional<PointLine> parsePoint(const std::string& line)
{
    const size_t first = line.find(',');
    const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    std::optional<double> mhz = parseNumber(line.substr(0, first));
    std::optional<double> r = parseNumber(line.substr(first + 1, second - first - 1));
    std::optional<double> x = parseNumber(line.substr(second + 1));
    if (!mhz || !r || !x)
        return std::nullopt;
    return PointLine{*mhz * 1e6, {*r, *x}};
}
}  // namespace

std::string Instrument::reply(double seconds, const std::atomic<bool>* stop)
{
    std::optional<std::string> line = link_.readLine(seconds, stop);
    if (!line && !(stop && stop->load()))
        throw LinkError(link_.port() + ": the instrument stopped answering");
    return line.value_or("");
}

void Instrument::command(const std::string& line, const std::string& expected)
{
    link_.send(line);
    const std::string answer = reply(link_.lineTimeout(expected.size() + 1));
    if (answer != expected)
        throw LinkError(link_.port() + ": '" + line + "' answered '" + outsideText(answer) + "', not " + expected);
}

void Instrument::set(const std::string& name, uint32_t value)
{
    const std::string line = name + std::to_string(value);
    link_.send(line);
    const std::string answer = reply(link_.lineTimeout(sizeof "ERROR"));
    if (answer == "ERROR")
    {
        settings_.reset();
        throw RefusedError(link_.port() + ": the instrument refused '" + line +
                           "' (ERROR): it sweeps only from 100 kHz to 160 MHz");
    }
    if (answer != "OK")
        throw LinkError(link_.port() + ": '" + line + "' answered '" + outsideText(answer) + "', not OK");
}

void Instrument::settle(const Settings& wanted)
{
    // The instrument checks each setting against the other one still set, so the order
    // must pass through settings it accepts. When both the old and the new sweep fit, the
    // new centre fits the old span or the old centre the new span: one order always does.
    if (!settings_)
    {
        // Whatever centre the instrument holds, it took with some span: with none it fits.
        set("sw", 0);
        set("fq", wanted.centreHz);
        set("sw", wanted.spanHz);
    }
    else if (sweepFits(wanted.centreHz, settings_->spanHz))
    {
        set("fq", wanted.centreHz);
        set("sw", wanted.spanHz);
    }
    else
    {
        set("sw", wanted.spanHz);
        set("fq", wanted.centreHz);
    }
    settings_ = wanted;
}

bool Instrument::connect(const std::atomic<bool>* stop)
{
    using Clock = std::chrono::steady_clock;
    // A reply time-out longer than the knocks' (a far end starved of time) stretches them too.
    const double knockSeconds = std::max(kKnockSeconds, link_.replySeconds());
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(knockSeconds));
    link_.discardPending();
    for (;;)
    {
        if (Clock::now() >= end)
            throw LinkError(link_.port() + ": no answer within " + plain(knockSeconds) +
                            " s; the instrument must show its remote-control "
                            "window (\"Remote control mode\", after the generator window)");
        link_.send("");
        std::optional<std::string> line = link_.readLine(kKnockEvery, stop);
        if (stop && stop->load())
            return false;
        if (line == "ERROR")
            break;
        // A sweep left running by an earlier program ignores empty lines; off ends it.
        if (line && parsePoint(*line))
            link_.send("off");
    }
    // ver's reply comes after the answers to the knocks (and offs) still on their way.
    link_.send("ver");
    for (;;)
    {
        const std::string line = reply(link_.lineTimeout(kPointLineBytes), stop);
        if (stop && stop->load())
            return false;
        if (line != "ERROR" && line != "OK" && !parsePoint(line))
        {
            // It goes into the files' notes and onto the terminal.
            version_ = outsideText(line);
            return true;
        }
    }
}

bool Instrument::sweep(const Segment& segment,
                       const std::function<void(uint32_t, std::complex<double>)>& onPoint,
                       const std::atomic<bool>* stop)
{
    // frx n measures n + 1 points, n at least 1: a single point is measured twice.
    const uint32_t intervals = segment.count > 1 ? segment.count - 1 : 1;
    const uint32_t span = segment.count > 1 ? segment.stepHz * intervals : 0;
    const uint32_t centre = segment.startHz + span / 2;
    settle({centre, span});
    link_.send("frx" + std::to_string(intervals));
    const double timeout = link_.lineTimeout(kPointLineBytes);
    uint32_t received = 0;
    bool stopped = false;
    for (;;)
    {
        // An off sent before the first point came would wait behind the whole sweep.
        std::optional<std::string> line = link_.readLine(timeout, stopped || received == 0 ? nullptr : stop);
        if (!line && !stopped && stop && stop->load())
        {
            // Ends the sweep after the point under way; its OK comes after that point.
            link_.send("off");
            stopped = true;
            continue;
        }
        if (!line)
            throw LinkError(link_.port() + ": the instrument stopped answering");
        if (*line == "OK")
        {
            // A sweep that ended before off came has its own OK, then off's.
            if (stopped && received == intervals + 1)
            {
                received++;
                continue;
            }
            if (!stopped && received != intervals + 1)
                throw LinkError(link_.port() + ": the sweep ended after " + std::to_string(received) + " of " +
                                std::to_string(intervals + 1) + " points");
            return !stopped;
        }
        std::optional<PointLine> point = parsePoint(*line);
        const double dueHz = segment.startHz + static_cast<double>(received) * (span / intervals);
        // The instrument prints frequencies through single precision: 8 Hz apart at 160 MHz.
        if (!point || received > intervals || std::abs(point->hz - dueHz) > 20)
            throw LinkError(link_.port() + ": '" + outsideText(*line) + "' came where the point at " + fixed(dueHz / 1e6, 6) +
                            " MHz was due");
        if (received < segment.count)
            onPoint(received, point->z);
        received++;
    }
}

void Instrument::off() { command("off", "OK"); }
}  // namespace qorax
