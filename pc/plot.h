// Sweeps drawn over each other, one trace (or pair) a file: against frequency or on a
// Smith chart, every trace against one reference.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "band_plan.h"
#include "chart_model.h"
#include "sweep.h"

namespace qorax
{
enum class PlotKind
{
    Swr,
    ReturnLoss,
    ResistanceReactance,
    ImpedancePhase,
    Smith,
};

// "swr", "rl", "rx", "z", "smith"
PlotKind plotKindOf(const std::string& name);

struct PlotRequest
{
    PlotKind kind = PlotKind::Swr;
    std::vector<Band> bands;  // shaded on frequency plots
    double z0 = 0;            // the chart's reference; 0: the first file's
    double swrCap = 10;       // the SWR axis ends at most here; above it a trace runs along the edge
};

// The reference every trace is drawn against: the request's, else the first file's.
double chartReference(const std::vector<Sweep>& sweeps, double z0);

struct SmithTrace
{
    std::string label;
    std::vector<std::complex<double>> gamma;  // renormalised to the chart's reference
};

struct SmithChart
{
    std::string title;
    double z0 = 50;
    std::vector<SmithTrace> traces;
};

Chart frequencyChart(const std::vector<Sweep>& sweeps, const PlotRequest& request);
SmithChart smithChart(const std::vector<Sweep>& sweeps, double z0);

// Into an .svg, .png or .pdf file.
void plotSweeps(const std::vector<Sweep>& sweeps, const PlotRequest& request, const std::string& path);
}  // namespace qorax
