// Pictures of the virtual board's screen as PNG files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The PNG file's bytes; throws std::runtime_error when libpng cannot encode it.
std::string encodePng(const RgbImage& image);
// Throws std::runtime_error when the file cannot be written.
void writePng(const std::string& path, const RgbImage& image);
// Empty when the file is missing or not a PNG; any PNG is converted to 8-bit RGB.
std::optional<RgbImage> readPng(const std::string& path);
} // namespace vboard
