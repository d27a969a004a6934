#pragma once

// A reference of the firmware's measurement arithmetic, in its single precision: the
// Blackman window, the Goertzel filter at bin 8, the phase wrap with the quadrature
// offset and the impedance formula. It reads the front end's samples the way the
// analyzer does, so the tests check what the firmware will compute. Test-only.

#include <complex>
#include <cstdint>
#include <vector>

#include "analog/analog_front_end.h"

namespace vboard::firmware_reference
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
    std::complex<float> z;
    float magnitudeI;
    float magnitudeQ;
};

ChannelResult goertzel(const std::vector<uint16_t>& samples);
float phaseDifference(float phI, float phQ, uint32_t hz);
Reading read(const std::vector<IqSample>& capture, uint32_t hz);
}  // namespace vboard::firmware_reference
