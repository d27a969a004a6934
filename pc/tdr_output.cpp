/*
 * Presents a computed response, with or without an impedance profile, as text, JSON or a plot. The
 * three forms share one distance limit, shownDistance, so they cover the same stretch of line. The
 * text and JSON writers thin the profile to rows through rowsOf, while the plot passes the full
 * curves to the chart and uses the limit only for its x axis. Numbers are rounded for text and
 * plot labels; JSON gets them as computed.
 */
#include "tdr_output.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "canvas.h"
#include "chart.h"
#include "json_text.h"
#include "number_text.h"

namespace qorax
{
namespace
{
// The profile at every half resolution up to the shown distance.
struct ImpedanceRows
{
    std::vector<double> distanceM;
    std::vector<double> ohms;
};

// Each row takes the last sample at or before its distance, without interpolation, so an infinite
// value never mixes with its neighbours. Needs a profile with at least one sample, in ascending
// distance.
ImpedanceRows rowsOf(const ImpedanceProfile& profile, double shownM)
{
    ImpedanceRows rows;
    // The second term caps the table at about 401 rows. With a resolution of 2 m and 40 m shown,
    // the step is max(1, 0.1) = 1 m; with 0.1 m and 100 m it is max(0.05, 0.25) = 0.25 m.
    const double spacing = std::max(profile.resolutionM / 2, shownM / 400);
    size_t i = 0;
    // The small margin keeps the row at shownM itself when the repeated additions round slightly
    // above it.
    for (double d = 0; d <= shownM + 1e-9; d += spacing)
    {
        while (i + 1 < profile.distanceM.size() && profile.distanceM[i + 1] <= d)
            ++i;
        // Rows end once the last sample is reached, and that sample gets no row: samples at 0, 1
        // and 2 m give nothing at 2 m.
        if (i + 1 == profile.distanceM.size())
            break;
        rows.distanceM.push_back(d);
        rows.ohms.push_back(profile.ohms[i]);
    }
    return rows;
}

std::string narrowNote(const TdrResponse& response)
{
    return "the sweep is too narrow for distance to fault: its resolution of " + fixed(response.resolutionM, 1) +
           " m merges a feed line's faults; a span of " + fixed(response.spanForUsefulHz / 1e6, 1) + " MHz resolves " +
           fixed(kUsefulResolutionM, 0) + " m";
}

// Right-aligns a column; text already as wide as the column is kept whole. The size test also
// keeps the unsigned subtraction from wrapping.
std::string padded(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}
}  // namespace

double shownDistance(const TdrResponse& response)
{
    // At least 20 resolution cells, and half as far again as the farthest peak. A resolution of
    // 0.5 m with a peak at 12 m gives max(10, 18) = 18 m, cut to the end of the response if that
    // is nearer.
    double farthest = 20 * response.resolutionM;
    for (const TdrPeak& p : response.peaks)
        farthest = std::max(farthest, 1.5 * p.distanceM);
    return std::min(response.distanceM.empty() ? 0.0 : response.distanceM.back(), farthest);
}

void writeTdrText(const TdrResponse& response, const ImpedanceProfile* profile, double velocityFactor,
                  std::ostream& out)
{
    out << "velocity factor " << significant(velocityFactor, 3) << ": resolution " << fixed(response.resolutionM, 3)
        << " m, range " << fixed(response.rangeM, 1) << " m\n";
    if (response.tooNarrow)
        out << narrowNote(response) << "\n";
    out << "  distance m   reflection\n";
    for (const TdrPeak& p : response.peaks)
        out << "  " << padded(fixed(p.distanceM, 3), 10) << "   " << padded(fixed(p.gamma, 3), 10) << "\n";
    if (!profile)
        return;
    out << "impedance along the line (the step response, against " << significant(profile->referenceOhms, 6)
        << " ohm; resolution " << fixed(profile->resolutionM, 3) << " m)\n  distance m   impedance ohm\n";
    const ImpedanceRows rows = rowsOf(*profile, shownDistance(response));
    for (size_t i = 0; i < rows.distanceM.size(); ++i)
        out << "  " << padded(fixed(rows.distanceM[i], 3), 10) << "   "
            << padded(std::isfinite(rows.ohms[i]) ? fixed(rows.ohms[i], 1) : "open", 13) << "\n";
}

void writeTdrJson(const TdrResponse& response, const ImpedanceProfile* profile, double velocityFactor,
                  std::ostream& out)
{
    // Made an array explicitly, so that a response without peaks prints [] and not null.
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const TdrPeak& p : response.peaks)
        peaks.push_back({{"distance_m", p.distanceM}, {"gamma", p.gamma}});
    nlohmann::ordered_json result{{"resolution_m", response.resolutionM},
                                  {"range_m", response.rangeM},
                                  {"velocity_factor", velocityFactor},
                                  {"too_narrow", response.tooNarrow},
                                  {"peaks", peaks}};
    if (profile)
    {
        const ImpedanceRows rows = rowsOf(*profile, shownDistance(response));
        nlohmann::ordered_json ohms = nlohmann::ordered_json::array();
        // JSON has no infinity, so an open line becomes null; the entry stays, keeping ohms and
        // distance_m the same length.
        for (double z : rows.ohms)
            ohms.push_back(std::isfinite(z) ? nlohmann::ordered_json(z) : nlohmann::ordered_json(nullptr));
        result["impedance"] = {{"resolution_m", profile->resolutionM},
                               {"reference_ohms", profile->referenceOhms},
                               {"distance_m", rows.distanceM},
                               {"ohms", ohms}};
    }
    out << jsonText(result, 2) << "\n";
}

void plotTdr(const TdrResponse& response, const ImpedanceProfile* profile, const std::string& source,
             double velocityFactor, const std::string& path)
{
    Chart chart;
    chart.title = "Distance to fault (velocity factor " + significant(velocityFactor, 3) + ", resolution " +
                  fixed(response.resolutionM, 2) + " m)";
    chart.x = {"distance (m)", 0, shownDistance(response)};
    Trace trace;
    trace.label = source;
    // The profile replaces the reflection curve: title, y axis and trace all change, and no peak
    // markers are drawn.
    if (profile)
    {
        chart.title = "Impedance along the line (velocity factor " + significant(velocityFactor, 3) + ")";
        chart.y = {"impedance (ohm)", 0, 0};
        trace.x = profile->distanceM;
        trace.y = profile->ohms;
        chart.traces.push_back(trace);
    }
    else
    {
        chart.y = {"reflection |Γ|", 0, 0};
        trace.x = response.distanceM;
        trace.y = response.gamma;
        chart.traces.push_back(trace);
        // The axis reaches at least 1.05, so weak reflections are seen against a full one; a peak
        // of 1.2 raises it to 1.26.
        chart.y.hi = 1.05 * std::max(1.0, *std::max_element(trace.y.begin(), trace.y.end()));
        for (const TdrPeak& p : response.peaks)
            chart.markers.push_back({fixed(p.distanceM, 2) + " m, " + fixed(p.gamma, 2), p.distanceM, p.gamma, 1});
    }
    Canvas canvas(path, 960, 600);
    drawChart(chart, canvas);
    canvas.finish();
}
}  // namespace qorax
