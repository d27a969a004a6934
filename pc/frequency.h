// Frequencies as people write them on the command line: Hz with an optional k, M or G.
#pragma once

#include <optional>
#include <string>

namespace qorax
{
// "7.1M", "7100k", "7100000" -> Hz; nullopt for anything else (negative, no number, junk).
std::optional<double> parseFrequency(const std::string& text);

// What the instrument can measure: 100 kHz up to the synthesizer's top.
constexpr double kLowestHz = 100e3;
constexpr double kHighestHz = 160e6;

// The calibration grid's two bands, 0.1 to 55 MHz and 143 to 148 MHz: outside them the
// instrument corrects no reading.
bool calibrationGridCovers(double hz);
}  // namespace qorax
