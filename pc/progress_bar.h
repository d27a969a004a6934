// A sweep's progress on a terminal: points done, points per second, time left.
#pragma once

#include <chrono>
#include <cstdio>

namespace qorax
{
class ProgressBar
{
public:
    // Draws on `out` only when it is a terminal (nothing when it is null).
    ProgressBar(size_t total, std::FILE* out);
    ~ProgressBar();
    void advance();

private:
    void draw() const;

    size_t total_;
    size_t done_ = 0;
    std::FILE* out_;
    bool shown_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
}  // namespace qorax
