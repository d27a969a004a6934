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

double gammaMagnitude(const Sweep& sweep, const Reading& r)
{
    return std::abs(reflection(r, sweep.referenceOhms));
}

Chart frequencyChart(const std::vector<Sweep>& sweeps, PlotKind kind)
{
    Chart chart;
    chart.x.title = "frequency (MHz)";
    double maxSwr = 1;
    for (size_t i = 0; i < sweeps.size(); ++i)
    {
        const Sweep& s = sweeps[i];
        switch (kind)
        {
        case PlotKind::Swr:
        {
            Trace t = traceOf(s, i, s.source, [&](const Reading& r) { return swrOf(gammaMagnitude(s, r)); });
            for (double v : t.y)
                if (std::isfinite(v))
                    maxSwr = std::max(maxSwr, v);
            chart.traces.push_back(t);
            break;
        }
        case PlotKind::ReturnLoss:
            chart.traces.push_back(
                traceOf(s, i, s.source, [&](const Reading& r) { return returnLossDb(gammaMagnitude(s, r)); }));
            break;
        case PlotKind::ResistanceReactance:
            chart.traces.push_back(traceOf(s, i, s.source + " R", [](const Reading& r) { return r.z.real(); }));
            chart.traces.push_back(traceOf(s, i, s.source + " X", [](const Reading& r) { return r.z.imag(); }));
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
    switch (kind)
    {
    case PlotKind::Swr:
        chart.title = "SWR";
        chart.y = {"SWR", 1, std::min(10.0, std::max(2.0, std::ceil(maxSwr)))};
        break;
    case PlotKind::ReturnLoss:
        chart.title = "Return loss";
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
        chart.y2 = {"phase (degrees)", -90, 90};
        break;
    }
    return chart;
}

void circle(cairo_t* cr, double cx, double cy, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

void drawSmith(const std::vector<Sweep>& sweeps, Canvas& canvas)
{
    cairo_t* cr = canvas.context();
    const double cx = canvas.width() / 2, cy = canvas.height() / 2 + 10, radius = canvas.width() / 2 - 60;
    const auto px = [&](double re) { return cx + re * radius; };
    const auto py = [&](double im) { return cy - im * radius; };
    const double values[] = {0.2, 0.5, 1, 2, 5};

    cairo_save(cr);
    circle(cr, cx, cy, radius);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
    cairo_set_line_width(cr, 1);
    for (double r : values)  // constant resistance
        circle(cr, px(r / (1 + r)), py(0), radius / (1 + r));
    for (double x : values)  // constant reactance, above and below
        for (double sign : {1.0, -1.0})
            circle(cr, px(1), py(sign / x), radius / x);
    cairo_move_to(cr, px(-1), py(0));
    cairo_line_to(cr, px(1), py(0));
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.5);
    circle(cr, cx, cy, radius);
    cairo_stroke(cr);

    setFont(cr, 11);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    for (double r : values)
        drawText(cr, rf::formatQuantity(r, ""), px((r - 1) / (r + 1)) + 3, py(0) - 3, 0, 1);
    for (double x : values)
        for (double sign : {1.0, -1.0})
        {
            const std::complex<double> z(0, sign * x);
            const std::complex<double> g = (z - 1.0) / (z + 1.0);
            drawText(cr, (sign > 0 ? "+j" : "-j") + rf::formatQuantity(x, ""), px(g.real() * 1.07), py(g.imag() * 1.07),
                     0.5, 0.5);
        }

    std::vector<Trace> legend;
    cairo_set_line_width(cr, 2);
    for (size_t i = 0; i < sweeps.size(); ++i)
    {
        const Sweep& s = sweeps[i];
        setTraceColour(cr, i);
        bool first = true;
        for (const Reading& r : s.points)
        {
            const std::complex<double> g = reflection(r, s.referenceOhms);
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
        entry.label = s.source;
        entry.colour = i;
        legend.push_back(entry);
    }
    drawLegend(cr, legend, canvas.width() - 8, 8);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    setFont(cr, 16, true);
    const double z0 = sweeps.empty() ? 50 : sweeps.front().referenceOhms;
    drawText(cr, "Smith chart, Z0 = " + rf::formatQuantity(z0, "") + " ohm", 12, 12, 0, 0);
}
}  // namespace

PlotKind plotKindOf(const std::string& name)
{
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

void plotSweeps(const std::vector<Sweep>& sweeps, PlotKind kind, const std::vector<Band>& bands,
                const std::string& path)
{
    if (kind == PlotKind::Smith)
    {
        Canvas canvas(path, kSmithSize, kSmithSize);
        drawSmith(sweeps, canvas);
        canvas.finish();
        return;
    }
    Chart chart = frequencyChart(sweeps, kind);
    for (const Band& b : bands)
        chart.shades.push_back({b.name, b.startHz / 1e6, b.stopHz / 1e6});
    Canvas canvas(path, kWidth, kHeight);
    drawChart(chart, canvas);
    canvas.finish();
}
}  // namespace qorax
