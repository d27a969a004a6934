// What a line chart shows, apart from how it is drawn: its axes, traces, shaded spans and
// markers.
#pragma once

#include <string>
#include <vector>

namespace qorax
{
struct Axis
{
    std::string title;
    double lo = 0;  // lo == hi: taken from the traces on it
    double hi = 0;
};

struct Trace
{
    std::string label;
    std::vector<double> x;
    std::vector<double> y;  // a value that is not finite breaks the line
    size_t colour = 0;
    bool dashed = false;
    bool rightAxis = false;
    std::vector<bool> held;  // per point: beyond the axis, drawn at its edge and marked there
};

struct Shade
{
    std::string label;
    double lo;
    double hi;
};

struct Marker
{
    std::string label;
    double x;
    double y;
    size_t colour = 0;
};

struct Chart
{
    std::string title;
    Axis x;
    Axis y;
    Axis y2;  // used when a trace is on the right
    std::vector<Trace> traces;
    std::vector<Shade> shades;
    std::vector<Marker> markers;
};
}  // namespace qorax
