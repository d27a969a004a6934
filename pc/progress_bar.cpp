/*
 * Redraws a single terminal line after each point and erases it when the bar is destroyed.
 * advance() must not be called more than total times, since the unsigned differences in draw()
 * would wrap.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <string>

namespace qorax
{
ProgressBar::ProgressBar(size_t total, std::FILE* out) : total_(total), out_(out), shown_(out && isatty(fileno(out)) != 0)
{
    draw();
}

ProgressBar::~ProgressBar()
{
    if (shown_)
        std::fputs("\r\x1b[K", out_);
}

void ProgressBar::advance()
{
    ++done_;
    draw();
}

void ProgressBar::draw() const
{
    if (!shown_)
        return;
    constexpr size_t kWidth = 30;
    // A total of 0 shows a full bar instead of dividing by zero; 15 of 60 points fill 7 of the 30
    // places.
    const size_t filled = total_ ? done_ * kWidth / total_ : kWidth;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    std::string left = "?";
    // Adding 0.5 rounds to the nearest second.
    if (rate > 0)
        left = std::to_string(static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5)) + " s";
    std::fprintf(out_, "\r[%s%s] %zu/%zu points  %.1f points/s  %s left\x1b[K", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), done_, total_, rate, left.c_str());
    std::fflush(out_);
}
}  // namespace qorax
