#pragma once

#include <chrono>
#include <thread>

#include "virtual_time.h"

namespace vboard
{
// Keeps virtual time from running ahead of the wall clock, for people and serial peers.
class WallClock
{
public:
    explicit WallClock(Picos virtualStart) : virtualStart_(virtualStart), start_(std::chrono::steady_clock::now()) {}

    void pace(Picos virtualNow)
    {
        const auto due = start_ + std::chrono::nanoseconds((virtualNow - virtualStart_) / kPicosPerNano);
        if (due > std::chrono::steady_clock::now() + std::chrono::microseconds(200))
            std::this_thread::sleep_until(due);
    }

private:
    Picos virtualStart_;
    std::chrono::steady_clock::time_point start_;
};
} // namespace vboard
