// Pictures of the virtual board's screen as PNG files.
#pragma once

#include <optional>
#include <string>

#include "core/rgb_image.h"

namespace vboard
{
// The PNG file's bytes; throws std::runtime_error when libpng cannot encode it.
std::string encodePng(const RgbImage& image);
// Throws std::runtime_error when the file cannot be written.
void writePng(const std::string& path, const RgbImage& image);
// Empty when the file is missing or not a PNG; any PNG is converted to 8-bit RGB.
std::optional<RgbImage> readPng(const std::string& path);
} // namespace vboard
