#pragma once

#include <complex>
#include <istream>
#include <string>
#include <vector>

namespace rf
{
struct TouchstonePoint
{
    double hz;
    std::complex<double> s11;
};

struct TouchstoneData
{
    double referenceOhms;
    std::vector<TouchstonePoint> points;  // frequencies strictly increasing
};

// Whether a file may leave out its option line and take the format's defaults (GHz, S, MA,
// 50 ohm). A program's own files always have one: without it, a file cut at the top would be
// read in GHz.
enum class OptionLine
{
    Optional,
    Required
};

// Reads a version 1 one-port file of S, Z or Y parameters (Z and Y normalised to the
// reference, as version 1 writes them), each point kept as its reflection. `name` only labels errors: each ReadError says
// "<name>, line <n>: <reason>", or "<name>: <reason>" for the file as a whole.
// An option line after the first data line is refused: the points before it would be read
// with other units.
TouchstoneData readTouchstone(std::istream& in, const std::string& name,
                              OptionLine optionLine = OptionLine::Optional);
}  // namespace rf
