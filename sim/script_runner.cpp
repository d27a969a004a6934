/*
 * Turns parsed steps into calls on the simulator's touch panel, serial bridge and instrument, in
 * order, until the list ends, a quit comes or a step throws. Virtual time passes only in Tap,
 * Hold, Wait and Expect, which call Simulator::run(); the other steps act at the current instant,
 * so the firmware reacts to them only in a later step that lets time pass. What the instrument
 * sends is recorded while the runner lives, and an expect consumes it up to the end of its match.
 * A step that fails becomes a ScriptFailure, while exceptions from run() pass through unchanged.
 */
#include "script_runner.h"

#include <algorithm>

#include "host/png_file.h"

namespace qorax_sim
{
namespace
{
using vboard::millis;

// The serial output as a person reads it in a message: CR, LF and other control bytes
// escaped, only its end when it is long.
std::string printable(const std::string& bytes)
{
    // Counts bytes before escaping; an escaped one can take four characters, so the text may be
    // longer than this.
    constexpr std::size_t kShown = 200;
    std::string text = bytes.size() > kShown ? "..." : "";
    for (std::size_t i = bytes.size() > kShown ? bytes.size() - kShown : 0; i < bytes.size(); i++)
    {
        // Unsigned, because a plain char may be negative from 0x80 up, and the shift below would
        // then give a negative index.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c < 32 || c >= 127)
        {
            static const char kHex[] = "0123456789ABCDEF";
            // High half first: byte 0x1B becomes \x1B.
            text += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        }
        else
            text += static_cast<char>(c);
    }
    return text;
}

// What an expect can still use of the serial output: its own text, begun before the bytes
// since the last look (a slice of virtual time, a few bytes), and the end a failure shows.
std::size_t outputWindow(const std::vector<Step>& steps)
{
    // One window serves the whole script, so the longest expected text decides: 5000 bytes give
    // 9096, and a script without an expect gets 4096.
    constexpr std::size_t kLeast = 4096;
    std::size_t window = kLeast;
    for (const Step& step : steps)
        if (step.kind == Step::Kind::Expect)
            window = std::max(window, step.text.size() + kLeast);
    return window;
}

class Runner
{
public:
    Runner(Simulator& sim, const std::vector<Step>& steps, const std::string& fileName) : sim_(sim), fileName_(fileName)
    {
        sim_.serial().record(outputWindow(steps));
    }
    // Runs after a throw too, so recording stops however the script ends.
    ~Runner() { sim_.serial().record(0); }

    // False at `quit`.
    bool execute(const Step& step)
    {
        vboard::Tsc2046& touch = sim_.instrument().touch();
        const vboard::Picos now = sim_.board().now();
        switch (step.kind)
        {
        case Step::Kind::Tap:
            touch.press(step.x, step.y, now, millis(Step::kTapDownMs));
            // 300 ms in all: the pen is up for the second half, so a tap that follows is a
            // separate touch.
            sim_.run(millis(Step::kTapDownMs + Step::kTapSettleMs));
            break;
        case Step::Kind::Hold:
            touch.press(step.x, step.y, now, millis(step.ms));
            // No settle time here: the next step starts at the moment the pen lifts.
            sim_.run(millis(step.ms));
            break;
        case Step::Kind::Press:
            touch.hold(step.x, step.y, now);
            break;
        case Step::Kind::Release:
            touch.release(now);
            break;
        case Step::Kind::Wait:
            // kForever is the largest 64-bit number, not a count to convert, so it is mapped to
            // the scheduler's own kNever.
            sim_.run(step.ms == Step::kForever ? vboard::Scheduler::kNever : millis(step.ms));
            break;
        case Step::Kind::Screenshot:
            try
            {
                vboard::writePng(step.text, sim_.instrument().lcd().image());
            }
            catch (const std::exception& e)
            {
                fail(step, e.what());
            }
            break;
        case Step::Kind::Send:
            sim_.serial().send(step.text + "\r");
            break;
        case Step::Kind::Expect:
            expect(step);
            break;
        case Step::Kind::Load:
            try
            {
                sim_.instrument().setLoad(step.text);
            }
            catch (const vboard::LoadError& e)
            {
                fail(step, e.what()); // the file changed since the script was read
            }
            break;
        case Step::Kind::Jumper:
            sim_.instrument().setJumper(step.jumper);
            break;
        case Step::Kind::Quit:
            return false;
        }
        return true;
    }

private:
    void expect(const Step& step)
    {
        std::string& output = sim_.serial().output();
        std::size_t found = std::string::npos;
        // run() asks this before it lets time pass, so a text already received matches at once.
        // The search starts afresh at each look, because the bridge may have cut bytes off the
        // front and moved all positions.
        const bool seen = sim_.run(millis(step.ms), [&] {
            found = output.find(step.text);
            return found != std::string::npos;
        });
        if (!seen)
        {
            const std::string since = matched_ ? " since the previous match" : " since the start";
            fail(step, "expected \"" + printable(step.text) + "\" within " + std::to_string(step.ms) +
                           " ms; the instrument sent " +
                           (output.empty() ? "nothing" : "\"" + printable(output) + "\"") + since);
        }
        // No slice runs between the last look and this line, so `found` still fits. With "OK\rAA"
        // and an expected "OK\r", "AA" stays for the next expect; the same text must arrive again
        // to match again.
        output.erase(0, found + step.text.size());
        matched_ = true;
    }

    [[noreturn]] void fail(const Step& step, const std::string& message) const
    {
        throw ScriptFailure(fileName_ + ":" + std::to_string(step.line) + ": " + message);
    }

    Simulator& sim_;
    const std::string& fileName_;
    bool matched_ = false;
};
} // namespace

// A pen left down by a Press stays down when this returns.
void runScript(Simulator& sim, const std::vector<Step>& steps, const std::string& fileName)
{
    Runner runner(sim, steps, fileName);
    for (const Step& step : steps)
        if (!runner.execute(step))
            return;
}
} // namespace qorax_sim
