#include "gaussian_noise.h"

#include <cmath>

namespace vboard
{
namespace
{
constexpr int kLayers = 128;
constexpr double kTailStart = 3.442619855899;   // r: where the base layer's tail begins
constexpr double kLayerArea = 9.91256303526217e-3;

// Layer i covers [0, x_i) under exp(-x^2 / 2); x_0 = 0 at the top, the base layer 0
// carries the tail. A draw h (31 bits and a sign) lands at x = h * width[i]; below
// inner[i] it lies under the layer above, certainly under the curve.
struct Ziggurat
{
    std::array<uint32_t, kLayers> inner{};
    std::array<float, kLayers> width{};
    std::array<float, kLayers> height{}; // exp(-x_i^2 / 2)

    Ziggurat()
    {
        constexpr double kScale = 2147483648.0; // 2^31
        double x = kTailStart;
        const double base = kLayerArea / std::exp(-0.5 * x * x);
        inner[0] = static_cast<uint32_t>(x / base * kScale);
        inner[1] = 0;
        width[0] = static_cast<float>(base / kScale);
        width[kLayers - 1] = static_cast<float>(x / kScale);
        height[0] = 1.0f;
        height[kLayers - 1] = static_cast<float>(std::exp(-0.5 * x * x));
        for (int i = kLayers - 2; i >= 1; i--)
        {
            const double below = x;
            x = std::sqrt(-2.0 * std::log(kLayerArea / x + std::exp(-0.5 * x * x)));
            inner[i + 1] = static_cast<uint32_t>(x / below * kScale);
            width[i] = static_cast<float>(x / kScale);
            height[i] = static_cast<float>(std::exp(-0.5 * x * x));
        }
    }
};

const Ziggurat& ziggurat()
{
    static const Ziggurat table;
    return table;
}

uint64_t rotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t splitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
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

float GaussianNoise::uniform() { return static_cast<float>(bits() >> 40) * 0x1p-24f; }

float GaussianNoise::next()
{
    const Ziggurat& z = ziggurat();
    for (;;)
    {
        const uint64_t word = bits();
        const int layer = static_cast<int>(word % kLayers);
        const auto h = static_cast<int32_t>(word >> 32);
        const uint32_t magnitude = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
        const float x = static_cast<float>(h) * z.width[layer];
        if (magnitude < z.inner[layer])
            return x; // nearly always
        if (layer == 0)
            return tail(h > 0);
        // In the wedge between the layer above and the curve, or not.
        if (z.height[layer] + uniform() * (z.height[layer - 1] - z.height[layer]) < std::exp(-0.5f * x * x))
            return x;
    }
}

float GaussianNoise::tail(bool positive)
{
    // Marsaglia's method for the normal beyond r.
    const auto r = static_cast<float>(kTailStart);
    float a;
    float b;
    do
    {
        a = -std::log(1.0f - uniform()) / r;
        b = -std::log(1.0f - uniform());
    } while (b + b < a * a);
    return positive ? r + a : -(r + a);
}
}  // namespace vboard
