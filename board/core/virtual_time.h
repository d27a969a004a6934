// Virtual time of the board, in picoseconds: fine enough for bus bits, ADC samples and
// serial bit times, and good for two months of simulated uptime.
#pragma once

#include <cstdint>

namespace vboard
{
using Picos = uint64_t;

constexpr Picos kPicosPerNano = 1000;
constexpr Picos kPicosPerMicro = 1000 * kPicosPerNano;
constexpr Picos kPicosPerMilli = 1000 * kPicosPerMicro;
constexpr Picos kPicosPerSecond = 1000 * kPicosPerMilli;

constexpr Picos nanos(uint64_t n) { return n * kPicosPerNano; }
constexpr Picos micros(uint64_t n) { return n * kPicosPerMicro; }
constexpr Picos millis(uint64_t n) { return n * kPicosPerMilli; }
constexpr Picos seconds(uint64_t n) { return n * kPicosPerSecond; }

// Duration of `cycles` periods of a clock of `hz`, rounded down.
constexpr Picos cyclesToPicos(uint64_t cycles, uint64_t hz)
{
    // Without a 128-bit division where 64 bits hold the product, or that of the remainder
    // after the whole seconds.
    constexpr uint64_t kMaxFactor = ~uint64_t{0} / kPicosPerSecond;
    if (cycles <= kMaxFactor)
        return cycles * kPicosPerSecond / hz;
    if (hz <= kMaxFactor)
        return cycles / hz * kPicosPerSecond + cycles % hz * kPicosPerSecond / hz;
    return static_cast<Picos>(static_cast<unsigned __int128>(cycles) * kPicosPerSecond / hz);
}

// Whole periods of a clock of `hz` in `t`, rounded down.
constexpr uint64_t picosToCycles(Picos t, uint64_t hz)
{
    constexpr uint64_t kMaxFactor = ~uint64_t{0} / 4294967295u; // t and hz both below 2^32
    if (t <= kMaxFactor && hz <= 4294967295u)
        return t * hz / kPicosPerSecond;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * hz / kPicosPerSecond);
}

inline double toSeconds(Picos t) { return static_cast<double>(t) / static_cast<double>(kPicosPerSecond); }
} // namespace vboard
