// The measurement or generator window looped on the rig with an ideal front end, with the
// frequency it keeps and the test signal it puts out followed millisecond by millisecond.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rig.h"

struct WindowKind
{
    const char* name;
    void (*proc)();
    uint32_t (Settings::*storedHz)() const; // the frequency it keeps
    void (Settings::*storeHz)(uint32_t);
};

extern const WindowKind kMeasurementWindow;
extern const WindowKind kGeneratorWindow;

class WindowRig
{
public:
    static constexpr const char* kLoad = "r:75";

    explicit WindowRig(const WindowKind& window, const std::string& load = kLoad);

    // Before start(): as the backup battery kept it.
    void storeFrequency(uint32_t hz);
    uint32_t storedFrequency();

    // Powers on and waits for the window.
    void start();
    // Runs until the window, entered again after it returned, has drawn its step zones.
    void waitForEntry();
    // Runs until done() holds, looking every millisecond; false after `limit`.
    bool runUntil(const std::function<bool()>& done, vboard::Picos limit);
    void run(vboard::Picos duration);

    // The rig's tap, then 30 ms for the window to act.
    void tap(double x, double y);

    // The frequency of the test signal, 0 while it is off.
    double outputHz();
    // The test-signal frequencies held for 5 ms or more since start(), in order, once per
    // stretch (shorter changes in between do not count); the one still held counts.
    const std::vector<double>& heldFrequencies() const { return held_; }

    // How often the window has returned.
    int exits() const;
    uint16_t pixel(int x, int y) { return rig.pixel(x, y); }

    Rig rig;
    vboard::Board& board;
    qorax_sim::Instrument& instrument;

private:
    void waitForZones();
    void sampleOutput();

    const WindowKind& window_;
    std::vector<double> held_;
    double sampled_ = -1; // the output at the last millisecond ...
    int samples_ = 0;     // ... and at how many in a row before it
};
