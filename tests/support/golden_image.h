// Whole screens compared pixel by pixel with reference pictures kept next to the tests.
#pragma once

#include <string>

#include "host/png_file.h"

// Compares with <goldenDir>/<name>.png; with QORAX_UPDATE_GOLDEN=1 in the environment the
// golden file is rewritten instead. A difference leaves the picture drawn as
// <name>-actual.png in the working directory.
void expectMatchesGolden(const vboard::RgbImage& image, const std::string& goldenDir, const std::string& name);
