// The virtual board's screen as a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vboard
{
// An 8-bit RGB picture, rows from the top, three bytes per pixel.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
    uint8_t* pixel(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool operator==(const RgbImage& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};
} // namespace vboard
