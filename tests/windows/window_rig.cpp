/*
 * Runs one firmware window on the simulated board and records which test frequencies it holds.
 * runUntil() and tap() let time pass through run(), which cuts it into slices of at most a
 * millisecond and samples the output after each. The corner pixel tells the state of the screen:
 * it has the zone colour once the window is drawn and loses it when entry clears the screen. A
 * frequency is to be stored before start(), and waitForEntry() follows an exit.
 */
#include "window_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "window/generator.h"
#include "window/measurement.h"

using namespace vboard;

const WindowKind kMeasurementWindow{"measurement", &MEASUREMENT_Proc, &Settings::measurementHz,
                                    &Settings::setMeasurementHz};
const WindowKind kGeneratorWindow{"generator", &GENERATOR_Proc, &Settings::generatorHz, &Settings::setGeneratorHz};

namespace
{
constexpr uint16_t kOuterZone = 0x0867; // the step zones' colour at the screen's edges
constexpr Picos kHeld = millis(5);
constexpr Picos kSample = millis(1);
} // namespace

// board and instrument refer into rig, which the class declares first and so builds first. The
// WindowKind is kept by reference and has to outlive the rig.
WindowRig::WindowRig(const WindowKind& window, const std::string& load)
    : rig(idealRig(load, window.proc)), board(rig.board), instrument(rig.instrument), window_(window)
{
    // The synthesizer exactly on its crystal, so the output reads the frequency asked for.
    rig.settings().clearCrystalCorrection();
}

void WindowRig::storeFrequency(uint32_t hz)
{
    Settings settings = rig.settings();
    (settings.*window_.storeHz)(hz);
}

uint32_t WindowRig::storedFrequency()
{
    const Settings settings = rig.settings();
    return (settings.*window_.storedHz)();
}

void WindowRig::start()
{
    board.boot();
    waitForZones();
}

// The corner still has the zone colour from the last visit, so waiting for that colour alone could
// succeed at once.
void WindowRig::waitForEntry()
{
    // Entry clears the screen first.
    ASSERT_TRUE(runUntil([&] { return pixel(0, 0) != kOuterZone; }, vboard::seconds(1))) << "not entered again";
    waitForZones();
}

void WindowRig::waitForZones()
{
    ASSERT_TRUE(runUntil([&] { return pixel(0, 0) == kOuterZone; }, vboard::seconds(3))) << "no step zones";
}

bool WindowRig::runUntil(const std::function<bool()>& done, Picos limit)
{
    const Picos end = board.now() + limit;
    // The condition is tested before time passes, so one that already holds costs none.
    while (!done())
    {
        if (board.now() >= end)
            return false;
        run(kSample);
    }
    return true;
}

void WindowRig::run(Picos duration)
{
    const Picos end = board.now() + duration;
    while (board.now() < end)
    {
        board.runFor(std::min(kSample, end - board.now()));
        sampleOutput();
    }
}

void WindowRig::tap(double x, double y)
{
    rig.tap(x, y, 0);
    run(millis(30));
}

double WindowRig::outputHz()
{
    const SynthOutput out = instrument.synth().output(0);
    return out.enabled ? out.hz : 0.0;
}

int WindowRig::exits() const { return rig.windowExits(); }

void WindowRig::sampleOutput()
{
    const double hz = outputHz();
    samples_ = hz == sampled_ ? samples_ + 1 : 1;
    sampled_ = hz;
    // Testing for exactly the fifth equal sample adds a stretch once, however long it lasts. A
    // return to the last listed frequency after a short change adds nothing, and an output that
    // stays off is listed as 0.
    if (samples_ == kHeld / kSample && (held_.empty() || held_.back() != hz))
        held_.push_back(hz);
}
