/*
 * Feeds captures to the firmware's own DSP code: samples are packed into the global adcBuf,
 * Goertzel filters both channels, and read() turns the two results into ratio, phase and
 * impedance.
 */
#include "firmware_analysis.h"

#include <stdexcept>
#include <utility>

#include "dsp/dsp.h"

namespace vboard::firmware_analysis
{
namespace
{
// The firmware's filter over one capture block in its buffer (I in the low half-word).
std::pair<ChannelResult, ChannelResult> analyse(const std::vector<IqSample>& capture)
{
    if (capture.size() != DSP_NSAMPLES)
        throw std::invalid_argument("a capture is one block of the firmware's length");
    // Goertzel takes its input from this shared buffer, so the whole block must be written before
    // the call.
    for (std::size_t k = 0; k < capture.size(); ++k)
        adcBuf[k] = (uint32_t{capture[k].q} << 16) | capture[k].i;
    COMPLEX i;
    COMPLEX q;
    Goertzel(&i, &q);
    return {{i.re, i.im}, {q.re, q.im}};
}
}  // namespace

FirmwareAnalysis::FirmwareAnalysis() : rig_(driverRig()) { rig_.startDrivers(); }

ChannelResult FirmwareAnalysis::goertzel(const std::vector<uint16_t>& samples)
{
    std::vector<IqSample> capture;
    for (uint16_t s : samples)
        capture.push_back({s, 2048});
    return analyse(capture).first;
}

Reading FirmwareAnalysis::read(const std::vector<IqSample>& capture, uint32_t hz)
{
    const auto [ci, cq] = analyse(capture);
    const float ratio = cq.magnitude / ci.magnitude;
    const float phase = DSP_PhaseDifference(ci.phase, cq.phase, hz);
    const float r = DSP_ResistanceOf(ratio, phase);
    // A negative R becomes 0; X is passed on as computed.
    return {ratio, phase, {r < 0.0f ? 0.0f : r, DSP_ReactanceOf(ratio, phase)}, ci.magnitude, cq.magnitude};
}
}  // namespace vboard::firmware_analysis
