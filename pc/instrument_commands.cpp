// info and sweep; monitor is in monitor_command.cpp.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "csv_file.h"
#include "errors.h"
#include "instrument_session.h"
#include "interrupt.h"
#include "monitor_command.h"
#include "option_checks.h"
#include "outside_text.h"
#include "program_version.h"
#include "sweep_files.h"
#include "sweep_runner.h"

namespace qorax
{
namespace
{
// Holds the command line as given: the frequencies are still text and the file endings untested
// until checkedRequest().
struct SweepOptions
{
    std::string start;
    std::string stop;
    uint32_t points = 101;
    unsigned repeat = 1;
    // Empty leaves the request without standards, and standardsOhms is then not read.
    std::optional<double> standardsTolerancePct;
    // Short, load, open in that order. The parser's expected(3) keeps the count at three, which
    // the loop in checkedRequest() relies on.
    std::vector<double> standardsOhms{5, 50, 500};
    std::string columns;
    std::vector<std::string> outputs;
};

// Sends nothing of its own: the version was read while the session connected.
void runInfo(const GlobalOptions& global, int& status)
{
    std::unique_ptr<Session> session = openSession(global);
    if (!session)
    {
        status = interruptStatus();
        return;
    }
    const Link& link = *session->link;
    std::cout << "instrument: " << session->instrument->version() << "\n"
              << "port: " << link.port()
              << (link.isTcp() ? " (TCP)" : ", " + std::to_string(link.baud()) + " baud 8N1") << "\n"
              << "remote control: answering\n"
              << "program: " << kProgramVersion << "\n";
}

// Runs before the link is opened, so a wrong frequency, count or file ending is refused without
// touching the instrument.
SweepRequest checkedRequest(const SweepOptions& options)
{
    SweepRequest request;
    request.startHz = measurableFrequency("START", options.start);
    request.stopHz = measurableFrequency("STOP", options.stop);
    request.points = options.points;
    request.repeat = options.repeat;
    if (options.standardsTolerancePct)
    {
        Standards standards;
        for (size_t i = 0; i < 3; ++i)
            standards.ohms[i] = options.standardsOhms[i];
        // Percent to fraction: 1 becomes 0.01.
        standards.tolerance = *options.standardsTolerancePct / 100;
        request.standards = standards;
    }
    // Works on the ends rounded to whole hertz, since it compares the point count with the hertz
    // between them.
    checkSweepRequest(request);
    for (const std::string& path : options.outputs)
        if (!hasSweepFileEnding(path))
            throw InputError(path + ": the file's ending must be .s1p, .csv or .json");
    return request;
}

// Measures, saves, switches the signal off and reports an early end, in that order: what was
// measured is written before the link is used again. A failed write or a sweep cut short sets
// status; a complete sweep with all files written leaves it alone.
void runSweepCommand(const GlobalOptions& global, const SweepOptions& options, int& status)
{
    const SweepRequest request = checkedRequest(options);
    std::unique_ptr<Session> session = openSession(global);
    if (!session)
    {
        status = interruptStatus();
        return;
    }
    const bool allColumns = options.columns == "all";
    const bool toStandardOutput = options.outputs.empty();
    // Stays empty when files are named; they are written whole after the sweep.
    std::function<void(const Sweep&, const Reading&)> onReading;
    if (toStandardOutput)
        // Row by row as measured, so that a sweep can be watched through a pipe; the
        // header with the first row, so that a sweep cut before it writes nothing.
        onReading = [allColumns](const Sweep& sweep, const Reading& reading) {
            // The reading is already in sweep.points here, so a size of 1 marks the first row.
            if (sweep.points.size() == 1)
                writeCsvHeader(std::cout, allColumns);
            writeCsvRow(std::cout, reading, sweep.referenceOhms, allColumns);
            std::cout.flush();
        };
    SweepOutcome outcome = runSweep(*session->instrument, request, true, &interruptFlag(), onReading);
    // A file that cannot be written costs only itself. A sweep cut before its first point
    // has nothing to keep: a file without points would be one no reader takes.
    const bool measured = !outcome.sweep.points.empty();
    bool writeFailed = false;
    for (const std::string& path : measured ? options.outputs : std::vector<std::string>{})
        try
        {
            writeSweep(outcome.sweep, path, allColumns);
        }
        catch (const InputError& e)
        {
            std::cerr << "qorax: " << outsideText(e.what(), kLongestMessage) << "\n";
            writeFailed = true;
        }
    if (measured && toStandardOutput)
        writeCsvEnd(std::cout, outcome.sweep);
    // Set before the end of the sweep is looked at: when both go wrong, endStatus() below replaces
    // this value.
    if (writeFailed)
        status = kUsageOrInput;
    // A sweep cut short by a signal sent off already; a refusal leaves the signal of the
    // runs before it on.
    if (outcome.end == SweepEnd::Complete || outcome.end == SweepEnd::Refused)
    {
        // The sweep is saved; a link that fails now only leaves the test signal on.
        try
        {
            session->instrument->off();
        }
        catch (const LinkError& e)
        {
            // A failed off is only told; status does not change.
            std::cerr << "qorax: " << outsideText(e.what(), kLongestMessage) << " (the test signal may still be on)\n";
        }
    }
    if (outcome.end != SweepEnd::Complete)
    {
        std::cerr << "qorax: " << outsideText(outcome.message, kLongestMessage)
                  << (measured ? "; what was measured is kept, marked partial\n"
                               : "; nothing was measured, so no file was written\n");
        status = endStatus(outcome.end);
    }
}
}  // namespace

// The callbacks keep references to global and status and use them during parsing, after this
// function has returned, so the caller must keep both alive until then. The sweep options have no
// such owner, hence the shared pointer.
void addInstrumentCommands(CLI::App& app, const GlobalOptions& global, int& status)
{
    CLI::App* info = app.add_subcommand("info", "the instrument's ver reply and the link");
    info->callback([&global, &status] { runInfo(global, status); });

    auto options = std::make_shared<SweepOptions>();
    CLI::App* sweep = app.add_subcommand("sweep", "a sweep from START to STOP, written to files or as CSV");
    sweep->add_option("START", options->start, "first frequency: Hz with k, M or G (7.1M)")->required();
    sweep->add_option("STOP", options->stop, "last frequency")->required();
    // The upper bound is what the field can hold; whether START to STOP has room for so many
    // points is checked later, once both are known.
    sweep->add_option("-n", options->points, "points (default 101)")->check(wholeNumber(1, UINT32_MAX));
    sweep->add_option("--repeat", options->repeat,
                      "readings of every point: their mean, and the spread of single readings (standard "
                      "deviation) of |Γ| and phase")
        ->check(wholeNumber(1, UINT32_MAX));
    sweep->add_option("--standards-tolerance", options->standardsTolerancePct,
                      "PCT: the calibration standards' tolerance; each reading gets an expanded uncertainty "
                      "(k = 2) of |Γ|")
        ->check(numberFrom(0));
    // One argument such as 5,50,500 is split at the commas into the three values.
    sweep->add_option("--standards", options->standardsOhms,
                      "SHORT,LOAD,OPEN: the standards' resistances in ohms, as the instrument is set (default "
                      "5,50,500)")
        ->delimiter(',')
        ->expected(3)
        ->check(numberFrom(0));
    sweep->add_option("--columns", options->columns,
                      "all: CSV with SWR, return loss, |Z|, |Γ|, phase, spreads, uncertainty")
        ->check(CLI::IsMember({"all"}));
    // Fills a vector, so several files can come from one sweep; left empty, it selects the
    // row-by-row output.
    sweep->add_option("-o", options->outputs, "FILE.s1p, FILE.csv or FILE.json; several allowed; none: CSV on "
                                              "standard output");
    sweep->callback([&global, &status, options] { runSweepCommand(global, *options, status); });

    addMonitorCommand(app, global, status);
}
}  // namespace qorax
