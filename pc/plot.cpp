/*
 * Turns sweeps into a chart model and then draws it. plotSweeps sends a Smith request through
 * smithChart and drawSmith, and the other kinds through frequencyChart and drawChart. Both
 * builders first settle one reference with chartReference and compute reflections from each
 * reading's impedance against it, so sweeps taken against different references can be compared.
 * Colour follows the sweep's index, which keeps a sweep's two traces alike.
 */
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "rf/si_value.h"
#include "canvas.h"
#include "chart.h"
#include "errors.h"
#include "quantities.h"

namespace qorax
{
namespace
{
constexpr double kWidth = 960, kHeight = 600, kSmithSize = 720;

// A file's trace of one quantity against frequency.
Trace traceOf(const Sweep& sweep, size_t colour, const std::string& label,
              const std::function<double(const Reading&)>& value)
{
    Trace t;
    t.label = label;
    t.colour = colour;
    for (const Reading& r : sweep.points)
    {
        t.x.push_back(r.hz / 1e6);
        t.y.push_back(value(r));
    }
    return t;
}

std::string ohmsText(double ohms)
{
    return rf::formatQuantity(ohms, "") + " ohm";
}

// "against 50 ohm", and when a file's own reference is another, that it was renormalised.
std::string referenceText(const std::vector<Sweep>& sweeps, double z0)
{
    const bool renormalised =
        std::any_of(sweeps.begin(), sweeps.end(), [&](const Sweep& s) { return s.referenceOhms != z0; });
    return ohmsText(z0) + (renormalised ? ", every trace renormalised to it" : "");
}

// Values above the axis's end run along it, each marked as held there.
void holdAtTop(Trace& t, double top)
{
    t.held.assign(t.y.size(), false);
    // An infinite value is held too, while NaN stays as it is. With top 10, the values 3, 25 and
    // infinity become 3, 10 and 10, the last two marked.
    for (size_t i = 0; i < t.y.size(); ++i)
        if (!(t.y[i] <= top) && !std::isnan(t.y[i]))
        {
            t.y[i] = top;
            t.held[i] = true;
        }
}
}  // namespace

double chartReference(const std::vector<Sweep>& sweeps, double z0)
{
    // Zero or a negative request falls back to the first sweep's reference, or to 50 when there
    // are no sweeps.
    if (z0 > 0)
        return z0;
    return sweeps.empty() ? 50 : sweeps.front().referenceOhms;
}

Chart frequencyChart(const std::vector<Sweep>& sweeps, const PlotRequest& request)
{
    const double z0 = chartReference(sweeps, request.z0);
    const auto gammaMagnitude = [&](const Reading& r) { return std::abs(reflection(r.z, z0)); };
    Chart chart;
    chart.x.title = "frequency (MHz)";
    // 1 is the SWR of a perfect match, the lowest there is.
    double maxSwr = 1;
    for (size_t i = 0; i < sweeps.size(); ++i)
    {
        const Sweep& s = sweeps[i];
        switch (request.kind)
        {
        case PlotKind::Swr:
        {
            Trace t = traceOf(s, i, s.source, [&](const Reading& r) { return swrOf(gammaMagnitude(r)); });
            // A value that is not finite counts as infinite, which sends the axis to its cap
            // below.
            for (double v : t.y)
                maxSwr = std::max(maxSwr, std::isfinite(v) ? v : INFINITY);
            chart.traces.push_back(t);
            break;
        }
        case PlotKind::ReturnLoss:
            chart.traces.push_back(
                traceOf(s, i, s.source, [&](const Reading& r) { return returnLossDb(gammaMagnitude(r)); }));
            break;
        case PlotKind::ResistanceReactance:
            chart.traces.push_back(traceOf(s, i, s.source + " R", [](const Reading& r) { return r.z.real(); }));
            chart.traces.push_back(traceOf(s, i, s.source + " X", [](const Reading& r) { return r.z.imag(); }));
            // back() is the trace pushed just above, so the dashes must be set before another one
            // is added.
            chart.traces.back().dashed = true;
            break;
        case PlotKind::ImpedancePhase:
            chart.traces.push_back(traceOf(s, i, s.source + " |Z|", [](const Reading& r) { return std::abs(r.z); }));
            chart.traces.push_back(traceOf(s, i, s.source + " phase",
                                           [](const Reading& r) { return std::arg(r.z) * 180 / M_PI; }));
            chart.traces.back().dashed = true;
            chart.traces.back().rightAxis = true;
            break;
        case PlotKind::Smith:
            break;
        }
    }
    switch (request.kind)
    {
    case PlotKind::Swr:
    {
        chart.title = "SWR against " + referenceText(sweeps, z0);
        // The axis ends on a whole number from 2 up to the cap. With a cap of 10, a highest SWR of
        // 1.3 gives 2, 3.4 gives 4, and 25 or infinity gives 10.
        const double top = std::min(request.swrCap, std::max(2.0, std::ceil(maxSwr)));
        chart.y = {"SWR", 1, top};
        // Needs a second pass: the top depends on the highest value over all the sweeps, so no
        // trace can be held before each one is built.
        for (Trace& t : chart.traces)
        {
            holdAtTop(t, top);
            if (std::count(t.held.begin(), t.held.end(), true) > 0)
                t.label += " (above " + rf::formatQuantity(top, "") + " at the top, marked)";
        }
        break;
    }
    case PlotKind::ReturnLoss:
        chart.title = "Return loss against " + referenceText(sweeps, z0);
        chart.y.title = "return loss (dB)";
        break;
    case PlotKind::ResistanceReactance:
        chart.title = "Resistance R (solid) and reactance X (dashed)";
        chart.y.title = "ohm";
        break;
    case PlotKind::ImpedancePhase:
    case PlotKind::Smith:
        chart.title = "Impedance |Z| (solid) and its phase (dashed)";
        chart.y.title = "|Z| (ohm)";
        // A resistance of zero or more keeps the phase of Z within these limits.
        chart.y2 = {"phase (degrees)", -90, 90};
        break;
    }
    // In MHz, as the x values are; a band left in Hz would fall far off the axis.
    for (const Band& b : request.bands)
        chart.shades.push_back({b.name, b.startHz / 1e6, b.stopHz / 1e6});
    return chart;
}

SmithChart smithChart(const std::vector<Sweep>& sweeps, double z0)
{
    SmithChart chart;
    // Settled first, because the title and each reflection below must use the same reference.
    chart.z0 = chartReference(sweeps, z0);
    chart.title = "Smith chart, Z0 = " + referenceText(sweeps, chart.z0);
    for (const Sweep& s : sweeps)
    {
        SmithTrace trace{s.source, {}};
        for (const Reading& r : s.points)
            trace.gamma.push_back(reflection(r.z, chart.z0));
        chart.traces.push_back(trace);
    }
    return chart;
}

namespace
{
void circle(cairo_t* cr, double cx, double cy, double r)
{
    // Without a new sub-path, cairo would join the previous point to the start of the arc with a
    // straight line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

void drawSmith(const SmithChart& chart, Canvas& canvas)
{
    cairo_t* cr = canvas.context();
    // On the 720 by 720 canvas the centre is (360, 370) and the radius 300, leaving a margin for
    // the title and the reactance labels.
    const double cx = canvas.width() / 2, cy = canvas.height() / 2 + 10, radius = canvas.width() / 2 - 60;
    const auto px = [&](double re) { return cx + re * radius; };
    // Canvas y grows downwards, so the sign is turned to put inductive loads (positive Im Γ) in
    // the upper half.
    const auto py = [&](double im) { return cy - im * radius; };
    const double values[] = {0.2, 0.5, 1, 2, 5};

    // The grid is clipped to the unit circle, since the reactance circles reach well outside it:
    // for x = 0.2 the radius is 5 times the chart's.
    cairo_save(cr);
    circle(cr, cx, cy, radius);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
    cairo_set_line_width(cr, 1);
    // The circle for r is centred at r / (1 + r) on the real axis with radius 1 / (1 + r), so each
    // one touches the right end. For r = 1 that is 0.5 and 0.5: centre 510, radius 150 on the
    // canvas.
    for (double r : values)  // constant resistance
        circle(cr, px(r / (1 + r)), py(0), radius / (1 + r));
    for (double x : values)  // constant reactance, above and below
        for (double sign : {1.0, -1.0})
            circle(cr, px(1), py(sign / x), radius / x);
    cairo_move_to(cr, px(-1), py(0));
    cairo_line_to(cr, px(1), py(0));
    cairo_stroke(cr);
    // Drops the clip, so that the outline gets its full width and the labels outside the circle
    // are not cut away.
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.5);
    circle(cr, cx, cy, radius);
    cairo_stroke(cr);

    setFont(cr, 11);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    // Each label sits where its circle crosses the real axis, at the reflection of a pure
    // resistance r: 0.2 gives -0.67, and 1 gives the centre.
    for (double r : values)
        drawText(cr, rf::formatQuantity(r, ""), px((r - 1) / (r + 1)) + 3, py(0) - 3, 0, 1);
    for (double x : values)
        for (double sign : {1.0, -1.0})
        {
            const std::complex<double> z(0, sign * x);
            // A pure reactance lies on the unit circle itself: +j1 gives Γ = j, the topmost point.
            // The factor 1.07 below then moves the label just outside the outline.
            const std::complex<double> g = (z - 1.0) / (z + 1.0);
            drawText(cr, (sign > 0 ? "+j" : "-j") + rf::formatQuantity(x, ""), px(g.real() * 1.07), py(g.imag() * 1.07),
                     0.5, 0.5);
        }

    std::vector<Trace> legend;
    cairo_set_line_width(cr, 2);
    for (size_t i = 0; i < chart.traces.size(); ++i)
    {
        setTraceColour(cr, i);
        bool first = true;
        for (const std::complex<double>& g : chart.traces[i].gamma)
        {
            // A reading without a finite reflection is skipped, and the line runs straight from
            // the point before it to the one after. `first` stays set until a usable point has
            // started the path.
            if (!std::isfinite(g.real()) || !std::isfinite(g.imag()))
                continue;
            if (first)
                cairo_move_to(cr, px(g.real()), py(g.imag()));
            else
                cairo_line_to(cr, px(g.real()), py(g.imag()));
            first = false;
        }
        cairo_stroke(cr);
        Trace entry;
        entry.label = chart.traces[i].label;
        entry.colour = i;
        legend.push_back(entry);
    }
    drawLegend(cr, legend, canvas.width() - 8, 8);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    setFont(cr, 16, true);
    drawText(cr, chart.title, 12, 12, 0, 0);
}
}  // namespace

PlotKind plotKindOf(const std::string& name)
{
    // Names match exactly, case included. A new kind needs an entry here and in the error text
    // below, which lists them by hand.
    static const std::pair<const char*, PlotKind> kKinds[] = {{"swr", PlotKind::Swr},
                                                              {"rl", PlotKind::ReturnLoss},
                                                              {"rx", PlotKind::ResistanceReactance},
                                                              {"z", PlotKind::ImpedancePhase},
                                                              {"smith", PlotKind::Smith}};
    for (const auto& kind : kKinds)
        if (name == kind.first)
            return kind.second;
    throw InputError("--kind " + name + ": not swr, rl, rx, z or smith");
}

void plotSweeps(const std::vector<Sweep>& sweeps, const PlotRequest& request, const std::string& path)
{
    // Smith must leave here: frequencyChart adds no trace for it.
    if (request.kind == PlotKind::Smith)
    {
        Canvas canvas(path, kSmithSize, kSmithSize);
        drawSmith(smithChart(sweeps, request.z0), canvas);
        canvas.finish();
        return;
    }
    Canvas canvas(path, kWidth, kHeight);
    drawChart(frequencyChart(sweeps, request), canvas);
    canvas.finish();
}
}  // namespace qorax
