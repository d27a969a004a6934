#include "commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "band_plan.h"
#include "errors.h"
#include "option_checks.h"
#include "plot.h"
#include "report_output.h"
#include "sweep_files.h"
#include "tdr_output.h"

namespace qorax
{
namespace
{
struct ReportOptions
{
    std::vector<std::string> files;
    std::string bands;
    double maxSwr = 0;
    bool json = false;
};

struct PlotOptions
{
    std::vector<std::string> files;
    std::string output;
    std::string kind = "swr";
    std::string bands = "iaru1";
};

struct TdrOptions
{
    std::string file;
    double velocityFactor = 0.66;
    bool json = false;
    std::string output;
};

// Each entry whose lowest SWR is above the limit, named on standard error.
bool aboveLimit(const std::vector<FileReport>& reports, double limit)
{
    bool failed = false;
    for (const FileReport& r : reports)
        for (const ReportEntry& e : r.entries)
            if (!(e.minSwr <= limit))
            {
                char line[256];
                std::snprintf(line, sizeof line, "qorax: %s, %s: lowest SWR %.2f is above %.2f\n", r.file.c_str(),
                              e.name.c_str(), e.minSwr, limit);
                std::cerr << line;
                failed = true;
            }
    return failed;
}

void runReport(const ReportOptions& o, bool limited, int& status)
{
    const std::vector<Band> plan = o.bands.empty() ? std::vector<Band>{} : bandPlan(o.bands);
    std::vector<FileReport> reports;
    for (const std::string& file : o.files)
    {
        const Sweep sweep = readSweep(file);
        reports.push_back({sweep.source, report(sweep, plan)});
        if (reports.back().entries.empty())
            std::cerr << "qorax: " << sweep.source << ": the sweep covers none of the bands of " << o.bands << "\n";
    }
    if (o.json)
        writeReportJson(reports, std::cout);
    else
        writeReportTable(reports, std::cout);
    if (limited && aboveLimit(reports, o.maxSwr))
        status = kThresholdFailed;
}

void runPlot(const PlotOptions& o)
{
    const PlotKind kind = plotKindOf(o.kind);
    const std::vector<Band> plan = o.bands == "none" ? std::vector<Band>{} : bandPlan(o.bands);
    std::vector<Sweep> sweeps;
    for (const std::string& file : o.files)
        sweeps.push_back(readSweep(file));
    plotSweeps(sweeps, kind, plan, o.output);
}

void runTdr(const TdrOptions& o)
{
    const TdrResponse response = timeDomain(readSweep(o.file), o.velocityFactor);
    if (o.json)
        writeTdrJson(response, o.velocityFactor, std::cout);
    else
        writeTdrText(response, o.velocityFactor, std::cout);
    if (!o.output.empty())
        plotTdr(response, o.file, o.velocityFactor, o.output);
}
}  // namespace

void addFileCommands(CLI::App& app, int& status)
{
    auto reportOptions = std::make_shared<ReportOptions>();
    CLI::App* report = app.add_subcommand("report", "per band: lowest SWR, resonances, SWR bandwidths");
    report->add_option("FILE", reportOptions->files, "sweep files (.s1p, .csv, .json, Touchstone)")->required();
    report->add_option("--bands", reportOptions->bands, "iaru1, iaru2, iaru3 or a file of name,start_hz,stop_hz lines");
    CLI::Option* maxSwr =
        report->add_option("--max-swr", reportOptions->maxSwr, "status 1 when any entry's lowest SWR is above this")
            ->check(numberFrom(1));
    report->add_flag("--json", reportOptions->json, "JSON instead of a table");
    report->callback([reportOptions, maxSwr, &status] { runReport(*reportOptions, maxSwr->count() > 0, status); });

    auto plotOptions = std::make_shared<PlotOptions>();
    CLI::App* plot = app.add_subcommand("plot", "sweeps drawn over each other, one trace a file");
    plot->add_option("FILE", plotOptions->files, "sweep files")->required();
    plot->add_option("-o", plotOptions->output, "OUT.svg, OUT.png or OUT.pdf")->required();
    plot->add_option("--kind", plotOptions->kind, "swr, rl, rx, z or smith")->capture_default_str();
    plot->add_option("--bands", plotOptions->bands, "band plan shaded: iaru1, iaru2, iaru3, a band file or none")
        ->capture_default_str();
    plot->callback([plotOptions] { runPlot(*plotOptions); });

    auto tdrOptions = std::make_shared<TdrOptions>();
    CLI::App* tdr = app.add_subcommand("tdr", "distance to fault from a sweep of evenly spaced points");
    tdr->add_option("FILE", tdrOptions->file, "sweep file")->required();
    tdr->add_option("--vf", tdrOptions->velocityFactor, "the line's velocity factor")->capture_default_str();
    tdr->add_flag("--json", tdrOptions->json, "JSON instead of text");
    tdr->add_option("-o", tdrOptions->output, "plot of reflection against distance: OUT.svg or OUT.png");
    tdr->callback([tdrOptions] { runTdr(*tdrOptions); });
}
}  // namespace qorax
