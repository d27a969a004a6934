#include "gaussian_noise.h"

#include <cmath>

namespace vboard
{
namespace
{
uint64_t rotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t splitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 24 random bits as a float uniform in [-1, 1).
float symmetricUniform(uint64_t bits24) { return static_cast<float>(bits24) * 0x1p-23f - 1.0f; }
}  // namespace

GaussianNoise::GaussianNoise(uint64_t seed)
{
    for (uint64_t& word : state_)
        word = splitMix(seed);
}

uint64_t GaussianNoise::bits()
{
    const uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

float GaussianNoise::next()
{
    if (hasSpare_)
    {
        hasSpare_ = false;
        return spare_;
    }
    for (;;)
    {
        const uint64_t word = bits();
        const float u = symmetricUniform(word >> 40);
        const float v = symmetricUniform((word >> 16) & 0xFFFFFF);
        const float s = u * u + v * v;
        if (s >= 1.0f || s == 0.0f)
            continue;
        const float scale = std::sqrt(-2.0f * std::log(s) / s);
        spare_ = v * scale;
        hasSpare_ = true;
        return u * scale;
    }
}
}  // namespace vboard
