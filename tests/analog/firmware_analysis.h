#pragma once

// The firmware's own analysis (Src/dsp) of the front end's samples: its window and
// Goertzel filter, its phase difference with the quadrature offset and its impedance
// formula, so the tests check what the analyzer computes from them.

#include <complex>
#include <cstdint>
#include <vector>

#include "analog/analog_front_end.h"
#include "rig.h"

namespace vboard::firmware_analysis
{
constexpr double kSampleRateHz = 642857.125;
constexpr std::size_t kCaptureLength = 512;

struct ChannelResult
{
    float magnitude;
    float phase;
};

struct Reading
{
    float ratio;  // Vq / Vi
    float phase;  // radian, after the quadrature offset
    std::complex<float> z;  // R cut at 0 ohm, as the firmware reports it
    float magnitudeI;
    float magnitudeQ;
};

// The firmware with its drivers started, as DSP_Init leaves the analysis; one at a time.
class FirmwareAnalysis
{
public:
    FirmwareAnalysis();

    ChannelResult goertzel(const std::vector<uint16_t>& samples);
    Reading read(const std::vector<IqSample>& capture, uint32_t hz);

private:
    Rig rig_;
};
}  // namespace vboard::firmware_analysis
