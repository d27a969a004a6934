/*
 * Fills sample buffers with the sum of a set of tones. at() is a one-sample fill(), and fill()
 * cuts a request into runs that end at anchor boundaries, calling anchor() where a run cannot
 * continue the last one. The phasors, next_ and anchorEnd_ carry over between calls, so
 * consecutive requests continue one another.
 */
#include "tone_series.h"

#include <algorithm>
#include <cmath>

#include "rf/physics.h"

namespace vboard
{
void ToneSeries::setTones(std::vector<Tone> tones)
{
    tones_ = std::move(tones);
    phasors_.resize(tones_.size());
    turns_.resize(tones_.size());
    // The stored phasors and turns do not fit the new tones, so the next fill() has to recompute
    // both.
    anchored_ = false;
}

void ToneSeries::anchor(const SampleInstant& instant)
{
    const double t = instant.seconds();
    const bool newStep = !anchored_ || instant.step != step_;
    for (std::size_t n = 0; n < tones_.size(); n++)
    {
        const Tone& tone = tones_[n];
        const double angle = tone.angleAt(t);
        phasors_[n] = {tone.amplitude * std::cos(angle), tone.amplitude * std::sin(angle)};
        // A turn depends on hz and step alone, so re-anchoring at an unchanged step keeps it.
        if (newStep)
        {
            const double cycles = tone.hz * instant.step;
            // Whole cycles are dropped to keep the angle small: 1.25 cycles per step become a
            // quarter turn, pi/2.
            const double turn = 2.0 * rf::kPi * (cycles - std::floor(cycles));
            turns_[n] = {std::cos(turn), std::sin(turn)};
        }
    }
    anchored_ = true;
    start_ = instant.start;
    step_ = instant.step;
    next_ = instant.index;
    anchorEnd_ = instant.index + kAnchorInterval;
}

double ToneSeries::at(const SampleInstant& instant)
{
    double sum = 0.0;
    fill(instant, 1, &sum);
    return sum;
}

void ToneSeries::fill(const SampleInstant& first, std::size_t count, double* out)
{
    for (std::size_t done = 0; done < count;)
    {
        const SampleInstant instant{first.start, first.step, first.index + done};
        if (!anchored_ || instant.index != next_ || instant.index >= anchorEnd_ || instant.start != start_ ||
            instant.step != step_)
            anchor(instant);
        // anchorEnd_ is above the index here, so run is at least 1. A fill of 600 on a new series
        // runs 256, 256 and 88.
        const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(count - done, anchorEnd_ - instant.index));
        double* sums = out + done;
        std::fill(sums, sums + run, 0.0);
        // Tone by tone over the run: each sample's sum still adds the tones in their order.
        for (std::size_t n = 0; n < tones_.size(); n++)
        {
            Phasor p = phasors_[n];
            const Phasor w = turns_[n];
            for (std::size_t k = 0; k < run; k++)
            {
                sums[k] += p.re;
                p = {p.re * w.re - p.im * w.im, p.re * w.im + p.im * w.re};
            }
            phasors_[n] = p;
        }
        next_ = instant.index + run;
        done += run;
    }
}
}  // namespace vboard
