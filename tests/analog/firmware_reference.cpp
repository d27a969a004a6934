#include "firmware_reference.h"

#include <cmath>

namespace vboard::firmware_reference
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPhaseSwitchHz = 55000000;

std::vector<float> window()
{
    // The division is by 512, not 511, so the window is periodic and its last sample is not a
    // second copy of the first.
    std::vector<float> w(kCaptureLength);
    for (std::size_t i = 0; i < kCaptureLength; ++i)
    {
        float c1 = std::cos(static_cast<float>(2.0 * kPi * i / 512.0));
        float c2 = std::cos(static_cast<float>(4.0 * kPi * i / 512.0));
        w[i] = (0.426591f - 0.496561f * c1) + 0.076848f * c2;
    }
    return w;
}
}  // namespace

// Needs at least kCaptureLength samples, because the loop does not check the size; further samples
// are ignored.
ChannelResult goertzel(const std::vector<uint16_t>& samples)
{
    static const std::vector<float> w = window();
    const float omega = static_cast<float>(2.0 * kPi * 8 / 512.0);
    const float cosine = std::cos(omega);
    const float sine = std::sin(omega);
    const float coeff = 2.0f * cosine;
    float q1 = 0.0f;
    float q2 = 0.0f;
    for (std::size_t i = 0; i < kCaptureLength; ++i)
    {
        float s = static_cast<float>(samples[i]) - 2048.0f;
        float q0 = (coeff * q1 - q2) + (s * w[i]);
        q2 = q1;
        q1 = q0;
    }
    // One more step of the recurrence without input. Bin 8 completes eight whole cycles in 512
    // samples, so the phase refers to the first sample.
    float y = coeff * q1 - q2;
    float re = y - q1 * cosine;
    float im = q1 * sine;
    return {std::sqrt(re * re + im * im), std::atan2(im, re)};
}

float phaseDifference(float phI, float phQ, uint32_t hz)
{
    float pd = phI - phQ;
    // fmod keeps the sign, so negative sums need the correction below: phases -3 and 3 give -6,
    // then -2.858, then -6.0, and adding 2 pi yields 0.283.
    pd = std::fmod(static_cast<float>(pd + kPi), 6.2831855f);
    pd = static_cast<float>(pd - kPi);
    if (pd < -kPi)
        pd = static_cast<float>(pd + 2.0 * kPi);
    else if (pd > kPi)
        pd = static_cast<float>(pd - 2.0 * kPi);
    // The sum is not wrapped again, so up to the switch frequency the result can reach 3 pi / 2.
    return static_cast<float>(hz <= kPhaseSwitchHz ? pd + kPi / 2.0 : pd - kPi / 2.0);
}

Reading read(const std::vector<IqSample>& capture, uint32_t hz)
{
    std::vector<uint16_t> i;
    std::vector<uint16_t> q;
    for (const IqSample& s : capture)
    {
        i.push_back(s.i);
        q.push_back(s.q);
    }
    ChannelResult ci = goertzel(i);
    ChannelResult cq = goertzel(q);
    float ratio = cq.magnitude / ci.magnitude;
    float phase = phaseDifference(ci.phase, cq.phase, hz);
    // Ratio 1 at phase 0 gives 94 - 43 = 51 ohm. A negative resistance is reported as 0 while x
    // stays as computed.
    float r = std::cos(phase) * 94.0f * ratio - 43.0f;
    float x = std::sin(phase) * 94.0f * ratio;
    return {ratio, phase, {r < 0.0f ? 0.0f : r, x}, ci.magnitude, cq.magnitude};
}
}  // namespace vboard::firmware_reference
