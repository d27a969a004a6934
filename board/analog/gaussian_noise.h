#pragma once

#include <array>
#include <cstdint>

namespace vboard
{
// Standard normal values, a fixed sequence for each seed: xoshiro256** seeded through
// splitmix64, shaped by Marsaglia and Tsang's ziggurat of 128 layers (the layer and the
// value taken from separate bits of each draw, so that they are independent).
class GaussianNoise
{
public:
    explicit GaussianNoise(uint64_t seed);

    float next();

private:
    uint64_t bits();
    float uniform(); // [0, 1)
    float tail(bool positive);

    std::array<uint64_t, 4> state_{};
};
}  // namespace vboard
