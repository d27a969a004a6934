/*
 * Presents a finished time-domain response as text, as JSON or as a chart. Text and JSON list only
 * the peaks under the resolution and range, while the plot draws the full curve with a marker on
 * each peak. The velocity factor is only reported here, as the distances already include it.
 */
#include "tdr_output.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "canvas.h"
#include "chart.h"

namespace qorax
{
void writeTdrText(const TdrResponse& response, double velocityFactor, std::ostream& out)
{
    char line[160];
    std::snprintf(line, sizeof line, "velocity factor %.3g: resolution %.3f m, range %.1f m\n", velocityFactor,
                  response.resolutionM, response.rangeM);
    out << line << "  distance m   reflection\n";
    for (const TdrPeak& p : response.peaks)
    {
        std::snprintf(line, sizeof line, "  %10.3f   %10.3f\n", p.distanceM, p.gamma);
        out << line;
    }
}

void writeTdrJson(const TdrResponse& response, double velocityFactor, std::ostream& out)
{
    // Made an array from the start, so a response without peaks writes [] and not null.
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const TdrPeak& p : response.peaks)
        peaks.push_back({{"distance_m", p.distanceM}, {"gamma", p.gamma}});
    out << nlohmann::ordered_json{{"resolution_m", response.resolutionM},
                          {"range_m", response.rangeM},
                          {"velocity_factor", velocityFactor},
                          {"peaks", peaks}}
               .dump(2)
        << "\n";
}

void plotTdr(const TdrResponse& response, const std::string& source, double velocityFactor, const std::string& path)
{
    Chart chart;
    char title[160];
    std::snprintf(title, sizeof title, "Distance to fault (velocity factor %.3g, resolution %.2f m)", velocityFactor,
                  response.resolutionM);
    chart.title = title;
    // The whole range is often kilometres; the faults of a feed line lie near its start.
    double farthest = 20 * response.resolutionM;
    for (const TdrPeak& p : response.peaks)
        farthest = std::max(farthest, 1.5 * p.distanceM);
    chart.x = {"distance (m)", 0, std::min(response.rangeM, farthest)};
    // The upper limit of 0 is a placeholder until the trace is filled in.
    chart.y = {"reflection |Γ|", 0, 0};
    Trace trace;
    trace.label = source;
    trace.x = response.distanceM;
    trace.y = response.gamma;
    chart.traces.push_back(trace);
    // The axis reaches at least 1.05, so plots of weak echoes share one scale. The response must
    // hold samples: max_element of an empty list must not be dereferenced.
    chart.y.hi = 1.05 * std::max(1.0, *std::max_element(trace.y.begin(), trace.y.end()));
    for (const TdrPeak& p : response.peaks)
    {
        char label[64];
        std::snprintf(label, sizeof label, "%.2f m, %.2f", p.distanceM, p.gamma);
        chart.markers.push_back({label, p.distanceM, p.gamma, 1});
    }
    Canvas canvas(path, 960, 600, ".svg .png");
    drawChart(chart, canvas);
    canvas.finish();
}
}  // namespace qorax
