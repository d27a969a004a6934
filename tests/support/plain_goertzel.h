// The single-bin filter as its float arithmetic is written: one pass per channel, the
// offset taken off in float, every operation rounded in single precision. The reference
// the engine's faster forms must equal bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/dsp.h"
#include "dsp/goertzel_exact.h"

struct GoertzelState
{
    float q1, q2;
};

struct PlainGoertzel
{
    float window[DSP_NSAMPLES];
    float cosine, sine, coeff;

    // With the engine's window and constants, computed as the engine computes them.
    PlainGoertzel()
    {
        constexpr double kPi = 3.14159265358979323846;
        for (int i = 0; i < DSP_NSAMPLES; i++)
        {
            const float c1 = std::cos(static_cast<float>(2.0 * kPi * i / DSP_NSAMPLES));
            const float c2 = std::cos(static_cast<float>(4.0 * kPi * i / DSP_NSAMPLES));
            window[i] = (0.426591f - 0.496561f * c1) + 0.076848f * c2;
        }
        const float omega = static_cast<float>(2.0 * kPi * 8 / DSP_NSAMPLES);
        cosine = std::cos(omega);
        sine = std::sin(omega);
        coeff = 2.0f * cosine;
    }

    GoertzelState recurrence(const volatile uint32_t* words, int channel) const
    {
        float q1 = 0.0f;
        float q2 = 0.0f;
        for (int i = 0; i < DSP_NSAMPLES; i++)
        {
            const uint32_t word = words[i];
            const uint16_t sample = channel == 0 ? static_cast<uint16_t>(word & 0xFFFFu) : static_cast<uint16_t>(word >> 16);
            const float s = static_cast<float>(sample) - 2048.0f;
            const float q0 = (coeff * q1 - q2) + (s * window[i]);
            q2 = q1;
            q1 = q0;
        }
        return {q1, q2};
    }

    COMPLEX result(GoertzelState state) const
    {
        const float y = coeff * state.q1 - state.q2;
        const float re = y - state.q1 * cosine;
        const float im = state.q1 * sine;
        return {std::sqrt(re * re + im * im), std::atan2(im, re)};
    }

    COMPLEX operator()(const volatile uint32_t* words, int channel) const { return result(recurrence(words, channel)); }

    // The window and coeff as the exact form takes them.
    GOERTZEL_TABLE table() const
    {
        GOERTZEL_TABLE t;
        GOERTZEL_Prepare(window, coeff, &t);
        return t;
    }

    // The integer form on `words` against the recurrence: the first channel whose q1 or q2
    // differs in a bit, -1 when neither does, -2 when the integer form gave the block up.
    int exactFormDiffers(const volatile uint32_t* words) const
    {
        float state[2][2];
        const GOERTZEL_TABLE exact = table();
        if (!GOERTZEL_Exact(words, DSP_NSAMPLES, &exact, state[0], state[1]))
            return -2;
        for (int ch = 0; ch < 2; ch++)
        {
            const GoertzelState want = recurrence(words, ch);
            if (std::memcmp(&state[ch][0], &want.q1, sizeof want.q1) != 0 ||
                std::memcmp(&state[ch][1], &want.q2, sizeof want.q2) != 0)
                return ch;
        }
        return -1;
    }
};
