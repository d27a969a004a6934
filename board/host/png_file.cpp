/*
 * Moves images between memory and PNG through libpng's simplified API. The two writers describe
 * the pixels with the same header and differ in where the bytes go; the reader sizes its image
 * from the file's header. Writers throw on failure, the reader returns an empty optional.
 */
#include "png_file.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace vboard
{
namespace
{
png_image describe(const RgbImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png;
}
} // namespace

std::string encodePng(const RgbImage& image)
{
    png_image png = describe(image);
    png_alloc_size_t size = 0;
    std::string bytes;
    // The first call measures, the second writes.
    for (int pass = 0; pass < 2; pass++)
    {
        // With a null buffer libpng stores the size needed; on the second pass size goes in as the
        // buffer's capacity and comes back as the bytes written.
        if (!png_image_write_to_memory(&png, pass ? bytes.data() : nullptr, &size, 0, image.rgb.data(), 0, nullptr))
            throw std::runtime_error(std::string("cannot encode a PNG: ") + png.message);
        bytes.resize(size);
    }
    return bytes;
}

void writePng(const std::string& path, const RgbImage& image)
{
    png_image png = describe(image);
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + png.message);
}

std::optional<RgbImage> readPng(const std::string& path)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::nullopt;
    // Set between the two calls: the first fills in the file's own format, and this makes the
    // second convert to RGB.
    png.format = PNG_FORMAT_RGB;
    RgbImage image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}
} // namespace vboard
