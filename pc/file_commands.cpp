/*
 * Registers the report, plot and tdr subcommands, which work on sweep files and never open the
 * instrument. Each registration ties its options to the fields of a struct; once they are parsed,
 * CLI11 calls the subcommand's callback, which hands that struct to a run function. The run
 * functions read each file through one shared check, compute, and write to standard output or a
 * plot file, with remarks on standard error. Only report can change the exit status; exceptions
 * pass through uncaught.
 */
#include "commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

#include "band_plan.h"
#include "errors.h"
#include "number_text.h"
#include "option_checks.h"
#include "quantities.h"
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
    // Counts only when --max-swr was given, so this 0 is never used as a limit.
    double maxSwr = 0;
    double z0 = 0;  // 0: each file's own reference
    bool json = false;
};

struct PlotOptions
{
    std::vector<std::string> files;
    std::string output;
    std::string kind = "swr";
    std::string bands = "iaru1";
    double z0 = 0;  // 0: the first file's
    double swrAxis = 10;
};

struct TdrOptions
{
    std::string file;
    double velocityFactor = 0.66;
    bool impedance = false;
    bool json = false;
    // Empty draws no picture; text or JSON is printed either way.
    std::string output;
};

// A sweep file, its readings that no passive load gives told on standard error; with z0
// above 0, its SWR taken against that.
Sweep readChecked(const std::string& file, double z0 = 0)
{
    Sweep sweep = readSweep(file);
    // Taken before z0 is applied, so the check sees the file's own reference.
    const ActiveReadings active = activeReadings(sweep);
    if (active.count > 0)
        std::cerr << "qorax: " << sweep.source << ": " << active.count << (active.count == 1 ? " reading" : " readings")
                  << " with |Gamma| above 1, which no passive load gives; the first at "
                  << fixed(active.firstHz / 1e6, 4) << " MHz\n";
    if (z0 > 0)
        sweep.referenceOhms = z0;
    return sweep;
}

// Each entry whose lowest SWR is above the limit, named on standard error.
bool aboveLimit(const std::vector<FileReport>& reports, double limit)
{
    // Goes through all entries without stopping, so one run names each that fails. The test is
    // written as not (SWR <= limit) so that a NaN fails too: against a limit of 2, 2.0 passes
    // while 2.01 and NaN do not.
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

// Prints only after the last file is read, so an exception from one of them leaves standard output
// empty.
void runReport(const ReportOptions& o, bool limited, int& status)
{
    const std::vector<Band> plan = o.bands.empty() ? std::vector<Band>{} : bandPlan(o.bands);
    std::vector<FileReport> reports;
    for (const std::string& file : o.files)
    {
        const Sweep sweep = readChecked(file, o.z0);
        // Added before the check below, so a file outside the plan still reaches the writers, with
        // no entries.
        reports.push_back({sweep.source, report(sweep, plan)});
        if (reports.back().entries.empty())
            std::cerr << "qorax: " << sweep.source << ": the sweep covers none of the bands of " << o.bands << "\n";
    }
    if (o.json)
        writeReportJson(reports, std::cout);
    else
        writeReportTable(reports, std::cout);
    // Comes after the output, so a failed limit still leaves the whole report; a pass leaves
    // status as the caller set it.
    if (limited && aboveLimit(reports, o.maxSwr))
        status = kThresholdFailed;
}

void runPlot(const PlotOptions& o)
{
    PlotRequest request;
    request.kind = plotKindOf(o.kind);
    request.bands = o.bands == "none" ? std::vector<Band>{} : bandPlan(o.bands);
    request.z0 = o.z0;
    request.swrCap = o.swrAxis;
    std::vector<Sweep> sweeps;
    // Order matters: when z0 is 0 the first file named sets the reference. No z0 is passed to the
    // reader because the plotter takes it from the request.
    for (const std::string& file : o.files)
        sweeps.push_back(readChecked(file));
    plotSweeps(sweeps, request, o.output);
}

void runTdr(const TdrOptions& o)
{
    const Sweep sweep = readChecked(o.file);
    const TdrResponse response = timeDomain(sweep, o.velocityFactor);
    std::optional<ImpedanceProfile> profile;
    if (o.impedance)
        profile = impedanceProfile(sweep, o.velocityFactor);
    // Null tells the writers there is no profile. It points into the local optional, which must
    // stay alive and unchanged until they return.
    const ImpedanceProfile* shown = profile ? &*profile : nullptr;
    // The picture first: a name it cannot have is refused before anything is printed.
    if (!o.output.empty())
        plotTdr(response, shown, sweep.source, o.velocityFactor, o.output);
    if (o.json)
        writeTdrJson(response, shown, o.velocityFactor, std::cout);
    else
        writeTdrText(response, shown, o.velocityFactor, std::cout);
}
}  // namespace

// CLI11 keeps references to the option fields and fills them after this function has returned, so
// the structs sit in shared pointers and each callback holds a copy. The caller's status is
// captured by reference and must outlive parsing.
void addFileCommands(CLI::App& app, int& status)
{
    auto reportOptions = std::make_shared<ReportOptions>();
    CLI::App* report = app.add_subcommand("report", "per band: lowest SWR, resonances, SWR bandwidths");
    report->add_option("FILE", reportOptions->files, "sweep files (.s1p, .csv, .json, Touchstone)")->required();
    report->add_option("--bands", reportOptions->bands, "iaru1, iaru2, iaru3 or a file of name,start_hz,stop_hz lines");
    // Kept for its count(), which tells an option left out from one given.
    CLI::Option* maxSwr =
        report->add_option("--max-swr", reportOptions->maxSwr, "status 1 when any entry's lowest SWR is above this")
            ->check(numberFrom(1));
    report->add_option("--z0", reportOptions->z0, "the SWR against OHMS instead of each file's own reference")
        ->option_text("OHMS")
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
    plot->add_option("--z0", plotOptions->z0, "every trace against OHMS (default: the first file's reference)")
        ->option_text("OHMS")
        ->check(numberFrom(1));
    plot->add_option("--swr-axis", plotOptions->swrAxis,
                     "the SWR axis ends at most here; above it traces run along the top, marked")
        ->capture_default_str()
        ->check(numberFrom(1.1));
    plot->callback([plotOptions] { runPlot(*plotOptions); });

    auto tdrOptions = std::make_shared<TdrOptions>();
    CLI::App* tdr = app.add_subcommand("tdr", "distance to fault from a sweep of evenly spaced points");
    tdr->add_option("FILE", tdrOptions->file, "sweep file")->required();
    tdr->add_option("--vf", tdrOptions->velocityFactor, "the line's velocity factor")->capture_default_str();
    tdr->add_flag("--impedance", tdrOptions->impedance,
                  "also the line's impedance against distance (a sweep from near 0 Hz)");
    tdr->add_flag("--json", tdrOptions->json, "JSON instead of text");
    tdr->add_option("-o", tdrOptions->output,
                    "plot of reflection (or impedance) against distance: OUT.svg, OUT.png or OUT.pdf");
    tdr->callback([tdrOptions] { runTdr(*tdrOptions); });
}
}  // namespace qorax
