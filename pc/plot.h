// Sweeps drawn over each other, one trace (or pair) a file: against frequency or on a
// Smith chart.
#pragma once

#include <string>
#include <vector>

#include "band_plan.h"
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

// Into an .svg, .png or .pdf file; the bands are shaded on frequency plots.
void plotSweeps(const std::vector<Sweep>& sweeps, PlotKind kind, const std::vector<Band>& bands,
                const std::string& path);
}  // namespace qorax
