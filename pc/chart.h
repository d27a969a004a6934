// A line chart: a grid with labelled axes (a second y axis on the right if wanted),
// shaded spans of x, traces and a legend.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

namespace qorax
{
class Canvas;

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

void drawChart(const Chart& chart, Canvas& canvas);
// A boxed legend of the traces' labels and line styles, its top right corner given.
void drawLegend(cairo_t* cr, const std::vector<Trace>& traces, double right, double top);

// About `count` round steps (1, 2 or 5 times a power of ten) covering [lo, hi].
std::vector<double> niceTicks(double lo, double hi, int count);
}  // namespace qorax
