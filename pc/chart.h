// A line chart drawn: a grid with labelled axes (a second y axis on the right if wanted),
// shaded spans of x, traces and a legend.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include "chart_model.h"

namespace qorax
{
class Canvas;

void drawChart(const Chart& chart, Canvas& canvas);
// A boxed legend of the traces' labels and line styles, its top right corner given.
void drawLegend(cairo_t* cr, const std::vector<Trace>& traces, double right, double top);

// About `count` round steps (1, 2 or 5 times a power of ten) covering [lo, hi].
std::vector<double> niceTicks(double lo, double hi, int count);
}  // namespace qorax
