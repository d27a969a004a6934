/*
 * Compares a drawn picture with its stored PNG, or rewrites the PNG when the environment asks for
 * it. On a difference it saves the drawn picture and reports the number of differing pixels and
 * the first one's position.
 */
#include "golden_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

using namespace vboard;

void expectMatchesGolden(const RgbImage& image, const std::string& goldenDir, const std::string& name)
{
    const std::string path = goldenDir + "/" + name + ".png";
    const char* update = std::getenv("QORAX_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites; "0" or an empty value still compares.
    if (update && std::strcmp(update, "1") == 0)
    {
        writePng(path, image);
        std::printf("golden picture rewritten: %s\n", path.c_str());
        return;
    }
    const std::optional<RgbImage> golden = readPng(path);
    ASSERT_TRUE(golden) << path << " is missing; run the test with QORAX_UPDATE_GOLDEN=1 to create it";
    // The sizes must agree before the loop, which reads both pictures at the same coordinates. A
    // failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(golden->width, image.width);
    ASSERT_EQ(golden->height, image.height);
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (std::memcmp(golden->pixel(x, y), image.pixel(x, y), 3) != 0 && differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
    if (differing > 0)
    {
        const std::string actual = name + "-actual.png";
        writePng(actual, image);
        ADD_FAILURE() << differing << " pixels differ from " << path << ", the first at (" << firstX << ", "
                      << firstY << "); the picture drawn is in " << std::filesystem::absolute(actual);
    }
}
