#pragma once

#include <array>
#include <cstdint>

namespace vboard
{
// Standard normal values, a fixed sequence for each seed: xoshiro256** seeded through
// splitmix64, Marsaglia's polar method in single precision, both values of each pair used.
class GaussianNoise
{
public:
    explicit GaussianNoise(uint64_t seed);

    float next();

private:
    uint64_t bits();

    std::array<uint64_t, 4> state_{};
    float spare_ = 0.0f;
    bool hasSpare_ = false;
};
}  // namespace vboard
