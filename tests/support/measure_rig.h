// The rig for the measurement chain's tests, which call the firmware's drivers and
// measurements themselves: the front end as the test wants it, the load its own.
#pragma once

#include <optional>

#include "analog/analog_front_end.h"
#include "bkup/bkup.h"
#include "dsp/dsp.h"
#include "rig.h"
#include "si5351/si5351.h"

class MeasureRig : public Rig
{
public:
    explicit MeasureRig(vboard::FrontEndOptions frontEndOptions = {},
                        std::optional<vboard::PersistentState> state = std::nullopt)
        : Rig(options(frontEndOptions, std::move(state))), frontEnd(instrument.frontEnd())
    {
    }

    // What main does before its first window.
    void powerUp() { startDrivers(); }

    vboard::AnalogFrontEnd& frontEnd;

private:
    static RigOptions options(const vboard::FrontEndOptions& frontEnd, std::optional<vboard::PersistentState> state)
    {
        RigOptions o = driverRig(std::move(state));
        o.instrument.idealFrontEnd = !frontEnd.imperfect;
        o.instrument.noiseSigma = frontEnd.noiseSigma;
        return o;
    }
};
