#pragma once

#include <complex>
#include <istream>
#include <string>
#include <vector>

namespace vboard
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

// Reads a version 1 one-port file of S, Z or Y parameters (Z and Y normalised to the
// reference, as version 1 writes them), each point kept as its reflection. `name` only labels errors: each LoadError says
// "<name>, line <n>: <reason>", or "<name>: <reason>" for the file as a whole.
TouchstoneData readTouchstone(std::istream& in, const std::string& name);
}  // namespace vboard
