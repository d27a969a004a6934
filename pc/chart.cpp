/*
 * Draws a chart model onto a cairo canvas. The range of each axis is settled first, then a Frame
 * for the left axis and one for the right turn values into canvas positions; the two share one x
 * range and one rectangle. What is drawn later covers what came before, so the order is shades,
 * grid, border, traces, legend, titles. The tick steps that place the grid also round the ends of
 * the value axes.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "canvas.h"

namespace qorax
{
namespace
{
// Margins around the plot, holding the tick labels and titles; the right one is wider when a
// second axis needs them there too.
constexpr double kTop = 50, kBottom = 60, kLeft = 80, kRightPlain = 30, kRightAxis = 75;

struct Range
{
    double lo;
    double hi;
};

// The axis's own limits if it has them, else the span of the finite values on it. For x the traces
// of both sides count, as both frames share that axis.
Range rangeOf(const Axis& axis, const std::vector<Trace>& traces, bool right, bool isX)
{
    if (axis.lo != axis.hi)
        return {axis.lo, axis.hi};
    // Starts inverted, so that with no finite value at all lo stays above hi and the test below
    // falls back to 0 to 1.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Trace& t : traces)
        if (isX || t.rightAxis == right)
            for (double v : isX ? t.x : t.y)
                if (std::isfinite(v))
                {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    if (!(lo <= hi))
        return {0, 1};
    // A flat trace gets one unit either side: a range of no width would make Frame divide by zero.
    if (lo == hi)
        return {lo - 1, hi + 1};
    if (isX)
        return {lo, hi};
    // A value axis ends on round values.
    const std::vector<double> ticks = niceTicks(lo, hi, 6);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    // Values from 1.1 to 2.9 give a step of 0.5 and an axis from 1 to 3. The 1e-9 keeps a value
    // that is on a tick, but for rounding, from adding a whole step.
    return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step};
}

std::string tickText(double value, double step)
{
    // As many decimals as the step needs: 0.5 gives 1, 0.05 gives 2, and 20 gives none. The 1e-9
    // guards exact powers of ten, whose logarithm may come out a hair low.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char buffer[32];
    // Ticks are summed step by step, so zero can arrive as a tiny remainder, which might print as
    // '-0.0'.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value) < step * 1e-6 ? 0.0 : value);
    return buffer;
}

// Maps values to positions linearly and without limits: a value outside its range lands outside
// the rectangle. The y mapping is turned over, as cairo's y grows downwards. It borrows the cairo
// context and does not free it.
class Frame
{
public:
    Frame(cairo_t* cr, double x0, double y0, double x1, double y1, Range x, Range y)
        : cr_(cr), x0_(x0), y0_(y0), x1_(x1), y1_(y1), x_(x), y_(y)
    {
    }
    double px(double v) const { return x0_ + (v - x_.lo) / (x_.hi - x_.lo) * (x1_ - x0_); }
    double py(double v) const { return y1_ - (v - y_.lo) / (y_.hi - y_.lo) * (y1_ - y0_); }
    // Cairo can shrink a clip but not widen it, so the caller must put this between cairo_save and
    // cairo_restore.
    void clip() const
    {
        cairo_rectangle(cr_, x0_, y0_, x1_ - x0_, y1_ - y0_);
        cairo_clip(cr_);
    }

    cairo_t* cr_;
    double x0_, y0_, x1_, y1_;
    Range x_, y_;
};

void drawShades(const Chart& chart, const Frame& f)
{
    cairo_t* cr = f.cr_;
    setFont(cr, 10);
    double labelsEnd = -1e9;  // where the last label ends: crowded bands go unnamed
    for (const Shade& s : chart.shades)
    {
        // The part of the span inside the axis; one that lies outside or just touches an end is
        // skipped.
        const double lo = std::max(s.lo, f.x_.lo), hi = std::min(s.hi, f.x_.hi);
        if (!(lo < hi))
            continue;
        cairo_set_source_rgb(cr, 1.0, 0.95, 0.75);
        cairo_rectangle(cr, f.px(lo), f.y0_, f.px(hi) - f.px(lo), f.y1_ - f.y0_);
        cairo_fill(cr);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, s.label.c_str(), &ext);
        const double middle = (f.px(lo) + f.px(hi)) / 2;
        // Just the name is dropped, as the span is already filled. If the last label ended at 200,
        // one 40 wide centred at 222 would start at 202, short of the 204 needed. This compares
        // with the last label alone, so it relies on shades in rising x.
        if (middle - ext.width / 2 < labelsEnd + 4)
            continue;
        labelsEnd = middle + ext.width / 2;
        cairo_set_source_rgb(cr, 0.55, 0.45, 0.1);
        drawText(cr, s.label, middle, f.y0_ + 4, 0.5, 0);
    }
}

enum class Ticks
{
    Bottom,
    Left,
    Right  // labels only: the grid follows the left axis
};

void drawGrid(const Frame& f, Ticks where)
{
    cairo_t* cr = f.cr_;
    const Range r = where == Ticks::Bottom ? f.x_ : f.y_;
    const std::vector<double> ticks = niceTicks(r.lo, r.hi, where == Ticks::Bottom ? 8 : 6);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    setFont(cr, 12);
    for (double t : ticks)
    {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_set_line_width(cr, 1);
        if (where == Ticks::Bottom)
        {
            cairo_move_to(cr, f.px(t), f.y0_);
            cairo_line_to(cr, f.px(t), f.y1_);
        }
        else if (where == Ticks::Left)
        {
            cairo_move_to(cr, f.x0_, f.py(t));
            cairo_line_to(cr, f.x1_, f.py(t));
        }
        // For the right axis no path has been laid, so this draws nothing.
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        if (where == Ticks::Bottom)
            drawText(cr, tickText(t, step), f.px(t), f.y1_ + 6, 0.5, 0);
        else if (where == Ticks::Right)
            drawText(cr, tickText(t, step), f.x1_ + 6, f.py(t), 0, 0.5);
        else
            drawText(cr, tickText(t, step), f.x0_ - 6, f.py(t), 1, 0.5);
    }
}

// A small triangle on the edge a held value runs along, pointing past it: at each run's start
// and every few dozen pixels along it.
void drawHeldMarks(cairo_t* cr, const Trace& t, const Frame& f)
{
    double lastMark = -1e9;
    for (size_t i = 0; i < t.held.size() && i < t.x.size(); ++i)
    {
        if (!t.held[i])
        {
            // Forgetting the last mark lets the next run start with one of its own, however close
            // it is.
            lastMark = -1e9;
            continue;
        }
        const double x = f.px(t.x[i]), y = f.py(t.y[i]);
        if (x - lastMark < 40)
            continue;
        lastMark = x;
        // In the upper half the body hangs below the tip, so the mark points up; in the lower half
        // it points down. Either way it lies inside the plot, where the clip leaves it visible. It
        // takes the colour the caller has set.
        const double inwards = y <= (f.y0_ + f.y1_) / 2 ? 1 : -1;  // the tip on the edge
        cairo_move_to(cr, x, y + inwards);
        cairo_line_to(cr, x - 5, y + inwards * 10);
        cairo_line_to(cr, x + 5, y + inwards * 10);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void drawTraces(const Chart& chart, const Frame& left, const Frame& right)
{
    cairo_t* cr = left.cr_;
    cairo_save(cr);
    left.clip();
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Trace& t : chart.traces)
    {
        const Frame& f = t.rightAxis ? right : left;
        setTraceColour(cr, t.colour);
        const double dash[] = {7, 4};
        cairo_set_dash(cr, dash, t.dashed ? 2 : 0, 0);
        bool drawing = false;
        for (size_t i = 0; i < t.x.size() && i < t.y.size(); ++i)
        {
            if (!std::isfinite(t.y[i]))
            {
                // The next finite point then starts a new piece with a move, leaving a gap rather
                // than a line across it.
                drawing = false;
                continue;
            }
            // Far outside the frame a value is held near it, so the line still leaves it.
            const double y = std::clamp(f.py(t.y[i]), f.y0_ - 1e4, f.y1_ + 1e4);
            if (drawing)
                cairo_line_to(cr, f.px(t.x[i]), y);
            else
                cairo_move_to(cr, f.px(t.x[i]), y);
            drawing = true;
        }
        cairo_stroke(cr);
        drawHeldMarks(cr, t, f);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    setFont(cr, 11);
    for (const Marker& m : chart.markers)
    {
        setTraceColour(cr, m.colour);
        // Markers are placed by the left axis, whichever axis the trace of that colour uses.
        cairo_arc(cr, left.px(m.x), left.py(m.y), 4, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        drawText(cr, m.label, left.px(m.x) + 6, left.py(m.y) - 6, 0, 1);
    }
    // Also lifts the clip, without which the legend's caller could not draw titles outside the
    // plot.
    cairo_restore(cr);
}

}  // namespace

void drawLegend(cairo_t* cr, const std::vector<Trace>& traces, double right, double top)
{
    setFont(cr, 12);
    double width = 0;
    for (const Trace& t : traces)
    {
        cairo_text_extents_t ext;
        // The extents depend on the font, so it is set before measuring. The box can be sized when
        // the widest label is known.
        cairo_text_extents(cr, t.label.c_str(), &ext);
        width = std::max(width, ext.x_advance);
    }
    if (traces.empty())
        return;
    // The 50 is the 42 before the label, which holds the line sample, and 8 after it. Two traces
    // make a box 44 high.
    const double row = 18, boxW = width + 50, boxH = row * traces.size() + 8;
    const double x = right - boxW, y = top;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, x, y, boxW, boxH);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (size_t i = 0; i < traces.size(); ++i)
    {
        const Trace& t = traces[i];
        const double cy = y + 4 + row * (i + 0.5);
        setTraceColour(cr, t.colour);
        const double dash[] = {7, 4};
        cairo_set_dash(cr, dash, t.dashed ? 2 : 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x + 8, cy);
        cairo_line_to(cr, x + 36, cy);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        drawText(cr, t.label, x + 42, cy, 0, 0.5);
    }
}

// The step is the first round one not below (hi - lo) / count, so there are at most count + 1
// ticks, all within the range. From 0 to 30 with a count of 8 the raw step is 3.75, which becomes
// 5 and gives 0, 5, up to 30. An empty or non-finite range gives lo alone, so callers must not
// assume a second tick.
std::vector<double> niceTicks(double lo, double hi, int count)
{
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return {lo};
    const double raw = (hi - lo) / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when the raw step is above 5 times the power: 7 becomes 10.
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power * (1 + 1e-9))
        {
            step = m * power;
            break;
        }
    std::vector<double> ticks;
    // The small allowances keep a tick at either end that rounding would push just outside.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(t);
    return ticks;
}

void drawChart(const Chart& chart, Canvas& canvas)
{
    cairo_t* cr = canvas.context();
    const bool hasRight = std::any_of(chart.traces.begin(), chart.traces.end(), [](const Trace& t) { return t.rightAxis; });
    const double x0 = kLeft, x1 = canvas.width() - (hasRight ? kRightAxis : kRightPlain);
    const double y0 = kTop, y1 = canvas.height() - kBottom;
    const Range xr = rangeOf(chart.x, chart.traces, false, true);
    const Frame left(cr, x0, y0, x1, y1, xr, rangeOf(chart.y, chart.traces, false, false));
    const Frame right(cr, x0, y0, x1, y1, xr, rangeOf(chart.y2, chart.traces, true, false));

    drawShades(chart, left);
    drawGrid(left, Ticks::Bottom);
    drawGrid(left, Ticks::Left);
    if (hasRight)
        drawGrid(right, Ticks::Right);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1.2);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_stroke(cr);
    drawTraces(chart, left, right);
    // Set low enough to leave the shades' names along the top edge readable.
    drawLegend(cr, chart.traces, x1 - 8, y0 + 22);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    setFont(cr, 16, true);
    drawText(cr, chart.title, (x0 + x1) / 2, y0 - 14, 0.5, 1);
    setFont(cr, 13);
    drawText(cr, chart.x.title, (x0 + x1) / 2, y1 + 28, 0.5, 0);
    drawText(cr, chart.y.title, x0 - 58, (y0 + y1) / 2, 0.5, 0, -M_PI / 2);
    if (hasRight)
        drawText(cr, chart.y2.title, x1 + 58, (y0 + y1) / 2, 0.5, 1, -M_PI / 2);
}
}  // namespace qorax
