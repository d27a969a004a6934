#include "window_walk.h"

#include <functional>
#include <iterator>
#include <string>

#include "lcd/LCD.h"
#include "screen_text.h"

namespace qorax_sim
{
namespace
{
using vboard::millis;

// A window of the cycle and a text it draws only once it reads the panel, after the
// finger that opened it has lifted: a tap before that would be lost.
struct Window
{
    const char* name;
    FONTS font;
    uint16_t colour;
    int x, y;
    const char* text; // what is written there, or its start
};

// From the configuration window after start-up to the remote-control window.
const Window kCycle[] = {
    {"configuration", FONT_FRANBIG, LCD_GREEN, 130, 200, "Exit"},
    {"panoramic", FONT_FRAN, LCD_PURPLE, 10, 190, "(Tap for next window)"},
    {"measurement", FONT_FRAN, LCD_BLUE, 40, 184, "VSWR (1.0 ... 3.0), F +/- 500 KHz, step 50:"},
    {"generator", FONT_FRAN, LCD_WHITE, 0, 140, "Raw R:"},
    {"remote-control", FONT_FRANBIG, LCD_WHITE, 25, 60, "Remote control mode"},
};

// In every window's next-window region, the configuration window's Exit row too.
constexpr int kNextWindowX = 60;
constexpr int kNextWindowY = 225;
// A look at the panel reads five samples of two channels each, then checks the pen once
// more: the finger stays a little after the last one.
constexpr unsigned kReadingConversions = 10;
constexpr uint64_t kAfterReadingMs = 50;
// Virtual time, ample for the chip's own under --image (its slowest window looks at the
// panel every quarter second or so, and draws the panoramic window in under a second).
constexpr uint64_t kLimitMs = 30000;
// The remote-control window drains what came before it a quarter second after it is drawn
// and the finger is up; what is sent after that is read.
constexpr uint64_t kRemoteControlPauseMs = 400;

bool shows(Simulator& sim, const Window& window)
{
    return showsText(sim.instrument().lcd(), window.font, window.colour, window.x, window.y, window.text);
}

void await(Simulator& sim, const std::function<bool()>& done, const std::string& failure)
{
    if (!sim.run(millis(kLimitMs), done))
        throw WalkFailure(failure + " within " + std::to_string(kLimitMs / 1000) + " s of virtual time");
}

// The finger on the next-window region until the window has read it, then lifted.
void tapNextWindow(Simulator& sim, const Window& window)
{
    vboard::Tsc2046& touch = sim.instrument().touch();
    const unsigned before = touch.conversions();
    touch.hold(kNextWindowX, kNextWindowY, sim.board().now());
    await(
        sim, [&] { return touch.conversions() - before >= kReadingConversions; },
        std::string("the ") + window.name + " window did not read the tap at (" + std::to_string(kNextWindowX) +
            ", " + std::to_string(kNextWindowY) + ")");
    sim.run(millis(kAfterReadingMs));
    touch.release(sim.board().now());
}
} // namespace

void walkToRemoteControl(Simulator& sim)
{
    const Window* shown = std::begin(kCycle);
    await(sim, [&] { return shows(sim, *shown); }, std::string("the ") + shown->name + " window did not come");
    for (const Window* next = shown + 1; next != std::end(kCycle); shown = next++)
    {
        tapNextWindow(sim, *shown);
        await(sim, [&] { return shows(sim, *next); },
              std::string("the ") + next->name + " window did not come after the tap in the " + shown->name +
                  " window");
    }
    sim.run(millis(kRemoteControlPauseMs));
}
} // namespace qorax_sim
