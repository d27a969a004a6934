#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "if_chain.h"

namespace vboard
{
// The instant start + index * step of evenly spaced samples, as a converter paced by its
// clock takes them.
struct SampleInstant
{
    double start;
    double step;
    uint64_t index;

    double seconds() const { return start + static_cast<double>(index) * step; }
};

// The sum of one channel's tones at sample instants. Asked for the next instant of the
// same series, each tone's phasor is turned by one step instead of its cosine being
// evaluated; every kAnchorInterval samples, and whenever the series breaks off, the
// phasors are set afresh from the exact time, so rounding cannot build up and the
// phases stay exact at any virtual time.
class ToneSeries
{
public:
    static constexpr uint64_t kAnchorInterval = 256;

    void setTones(std::vector<Tone> tones);
    double at(const SampleInstant& instant);
    // The sums at `count` instants from `first` on, the same as at() for each in turn.
    void fill(const SampleInstant& first, std::size_t count, double* out);

private:
    // Written out rather than std::complex, whose product checks for infinities.
    struct Phasor
    {
        double re;
        double im;
    };

    void anchor(const SampleInstant& instant);

    std::vector<Tone> tones_;
    std::vector<Phasor> phasors_; // amplitude e^(j angle) of each tone at instant next_
    std::vector<Phasor> turns_;   // e^(j 2 pi hz step)
    bool anchored_ = false;
    double start_ = 0.0;
    double step_ = 0.0;
    uint64_t next_ = 0;
    uint64_t anchorEnd_ = 0;
};
}  // namespace vboard
