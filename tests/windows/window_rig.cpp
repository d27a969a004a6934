#include "window_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "window/generator.h"
#include "window/measurement.h"
#include "window_firmware.h"

using namespace vboard;

const WindowKind kMeasurementWindow{"measurement", &MEASUREMENT_Proc, 3};
const WindowKind kGeneratorWindow{"generator", &GENERATOR_Proc, 5};

namespace
{
constexpr int kCrystalCorrectionRegister = 10;
constexpr uint16_t kNotSet = 0xFFFF;
constexpr uint16_t kOuterZone = 0x0867; // the step zones' colour at the screen's edges
constexpr Picos kHeld = millis(5);
constexpr Picos kSample = millis(1);
} // namespace

WindowRig::WindowRig(const WindowKind& window, const std::string& load)
    : board(window_firmware::looped(window.proc)),
      instrument(board, window_firmware::idealInstrument(load)),
      window_(window)
{
    instrument.storeIdealTouchCalibration();
    // The synthesizer exactly on its crystal, so the output reads the frequency asked for.
    board.backup().setData(kCrystalCorrectionRegister, kNotSet);
}

WindowRig::~WindowRig() { EXPECT_TRUE(board.faults().empty()) << board.faults().front(); }

void WindowRig::storeFrequency(uint32_t hz)
{
    board.backup().setData(window_.frequencyRegister, static_cast<uint16_t>(hz));
    board.backup().setData(window_.frequencyRegister + 1, static_cast<uint16_t>(hz >> 16));
}

uint32_t WindowRig::storedFrequency()
{
    const BackupDomain& backup = board.backup();
    return backup.data(window_.frequencyRegister) |
           static_cast<uint32_t>(backup.data(window_.frequencyRegister + 1)) << 16;
}

void WindowRig::start()
{
    board.boot();
    waitForZones();
}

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
    Tsc2046& touch = instrument.touch();
    const unsigned before = touch.conversions();
    touch.hold(x, y, board.now());
    // Five samples of two conversions each make one touch reading.
    ASSERT_TRUE(board.runUntil([&] { return touch.conversions() >= before + 10; }, vboard::seconds(2)))
        << "the window never read the panel";
    touch.release(board.now() + millis(2));
    run(millis(32));
}

double WindowRig::outputHz()
{
    const SynthOutput out = instrument.synth().output(0);
    return out.enabled ? out.hz : 0.0;
}

int WindowRig::exits() const { return window_firmware::exits(); }

void WindowRig::sampleOutput()
{
    const double hz = outputHz();
    samples_ = hz == sampled_ ? samples_ + 1 : 1;
    sampled_ = hz;
    if (samples_ == kHeld / kSample && (held_.empty() || held_.back() != hz))
        held_.push_back(hz);
}
