/*
 * Turns a number with an optional scale letter into hertz, and asks rf::inCalibrationBands whether
 * the calibration covers a frequency.
 */
#include "frequency.h"

#include "number_text.h"
#include "rf/analyzer_bands.h"

namespace qorax
{
std::optional<double> parseFrequency(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    double scale = 1;
    std::string number = text;
    switch (text.back())
    {
    case 'k':
    case 'K':
        scale = 1e3;
        break;
    // Capital only: a lower-case m stays in the number text.
    case 'M':
        scale = 1e6;
        break;
    case 'G':
    case 'g':
        scale = 1e9;
        break;
    default:
        break;
    }
    // 7.1M is cut to 7.1 and scaled to 7100000.
    if (scale != 1)
        number.pop_back();
    std::optional<double> value = parseNumber(number);
    if (!value || *value < 0)
        return std::nullopt;
    return *value * scale;
}

bool calibrationGridCovers(double hz)
{
    return rf::inCalibrationBands(hz);
}
}  // namespace qorax
