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

// Reads a one-port file of S, Z or Y parameters (Z and Y normalised to the reference in
// version 1, in ohms and siemens in version 2), each point kept as its reflection; of a
// two-port file (by its keywords, its ".s2p" ending or 9 values a line) the input
// reflection S11, port 2 ending in the reference. More ports, mixed-mode or half matrices
// are refused by name. `name` labels errors and tells a ".sNp" file's ports: each ReadError
// says "<name>, line <n>: <reason>", or "<name>: <reason>" for the file as a whole.
// An option line after the first data line is refused: the points before it would be read
// with other units.
TouchstoneData readTouchstone(std::istream& in, const std::string& name,
                              OptionLine optionLine = OptionLine::Optional);
}  // namespace rf
