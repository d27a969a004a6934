// Host and virtual time of measurements on the virtual board: a retune of the
// synthesizer, one corrected measurement of ten captures, and a 250-point sweep as the
// panoramic window makes it, through a dipole.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "analog/antenna.h"
#include "measure_rig.h"
#include "si5351/gen.h"

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of `runs` timings of `work`, in host milliseconds.
template <typename Work>
double median(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; i++)
    {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    vboard::FrontEndOptions options;
    options.imperfect = true;
    MeasureRig rig(options);
    const vboard::ResonantAntenna antenna({14.2e6, 65.0, 12.0});
    rig.frontEnd.setLoad(&antenna);
    rig.powerUp();

    constexpr uint32_t kFrequency = 14200000;
    constexpr int kPoints = 250;
    constexpr uint32_t kSweepStart = 13700000;
    constexpr uint32_t kSweepStep = 4000; // 1 MHz span
    const vboard::Picos virtualStart = rig.board.now();
    vboard::Picos retuneVirtual = 0, busVirtual = 0, sweepVirtual = 0;
    uint32_t retuneTo = kSweepStart;
    const double retune = median(201, [&] {
        retuneTo = retuneTo == kSweepStart ? kSweepStart + kSweepStep : kSweepStart;
        const vboard::Picos before = rig.board.now();
        GEN_SetMeasurementFreq(retuneTo);
        retuneVirtual = rig.board.now() - before;
    });
    {
        // What a retune writes and enables, without the settling wait after it.
        const vboard::Picos before = rig.board.now();
        si5351_set_freq(kSweepStart, SI5351_CLK0);
        si5351_set_freq(2 * (kSweepStart + DSP_GetIF()), SI5351_CLK1);
        si5351_clock_enable(SI5351_CLK0, 1);
        si5351_clock_enable(SI5351_CLK1, 1);
        busVirtual = rig.board.now() - before;
    }
    const double single = median(21, [] { DSP_Measure(kFrequency, 1, 1, 10); });
    const double sweep = median(5, [&] {
        const vboard::Picos before = rig.board.now();
        for (int i = 0; i < kPoints; i++)
            DSP_Measure(kSweepStart + i * kSweepStep, 1, 1, 10);
        sweepVirtual = rig.board.now() - before;
    });
    const double virtualSeconds = vboard::toSeconds(rig.board.now() - virtualStart);

    std::printf("GEN_SetMeasurementFreq(f):      %8.3f ms host (median of 201), %6.2f ms virtual, %.2f ms of it on the bus\n",
                retune, vboard::toSeconds(retuneVirtual) * 1e3, vboard::toSeconds(busVirtual) * 1e3);
    std::printf("DSP_Measure(f, 1, 1, 10):       %8.2f ms host (median of 21)\n", single);
    std::printf("250-point sweep of 10 captures: %8.1f ms host (median of 5), %6.2f s virtual\n", sweep,
                vboard::toSeconds(sweepVirtual));
    std::printf("virtual time simulated:         %8.2f s\n", virtualSeconds);
    return rig.board.faults().empty() ? 0 : 1;
}
