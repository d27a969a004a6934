// info and sweep; monitor is in monitor_command.cpp.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "errors.h"
#include "instrument_session.h"
#include "interrupt.h"
#include "monitor_command.h"
#include "outside_text.h"
#include "program_version.h"
#include "sweep_files.h"
#include "sweep_runner.h"

namespace qorax
{
namespace
{
struct SweepOptions
{
    std::string start;
    std::string stop;
    uint32_t points = 101;
    unsigned repeat = 1;
    std::string columns;
    std::vector<std::string> outputs;
};

void runInfo(const GlobalOptions& global, int& status)
{
    std::unique_ptr<Session> session = openSession(global);
    if (!session)
    {
        status = kInterrupted;
        return;
    }
    const Link& link = *session->link;
    std::cout << "instrument: " << session->instrument->version() << "\n"
              << "port: " << link.port()
              << (link.isTcp() ? " (TCP)" : ", " + std::to_string(link.baud()) + " baud 8N1") << "\n"
              << "remote control: answering\n"
              << "program: " << kProgramVersion << "\n";
}

SweepRequest checkedRequest(const SweepOptions& options)
{
    SweepRequest request;
    request.startHz = measurableFrequency("START", options.start);
    request.stopHz = measurableFrequency("STOP", options.stop);
    request.points = options.points;
    request.repeat = options.repeat;
    checkSweepRequest(request);
    for (const std::string& path : options.outputs)
        if (!hasSweepFileEnding(path))
            throw InputError(path + ": the file's ending must be .s1p, .csv or .json");
    return request;
}

void runSweepCommand(const GlobalOptions& global, const SweepOptions& options, int& status)
{
    const SweepRequest request = checkedRequest(options);
    std::unique_ptr<Session> session = openSession(global);
    if (!session)
    {
        status = kInterrupted;
        return;
    }
    SweepOutcome outcome = runSweep(*session->instrument, request, true, &interruptFlag());
    const bool allColumns = options.columns == "all";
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
    if (measured && options.outputs.empty())
        writeCsv(outcome.sweep, std::cout, allColumns);
    if (writeFailed)
        status = kUsageOrInput;
    if (outcome.end == SweepEnd::Complete)
    {
        // The sweep is saved; a link that fails now only leaves the test signal on.
        try
        {
            session->instrument->off();
        }
        catch (const LinkError& e)
        {
            std::cerr << "qorax: " << outsideText(e.what(), kLongestMessage) << " (the test signal may still be on)\n";
        }
    }
    if (outcome.end != SweepEnd::Complete)
    {
        std::cerr << "qorax: " << outsideText(outcome.message, kLongestMessage)
                  << (measured ? "; what was measured is kept, marked partial\n"
                               : "; nothing was measured, so no file was written\n");
        status = outcome.end == SweepEnd::Interrupted ? kInterrupted : kNoInstrument;
    }
}
}  // namespace

void addInstrumentCommands(CLI::App& app, const GlobalOptions& global, int& status)
{
    CLI::App* info = app.add_subcommand("info", "the instrument's ver reply and the link");
    info->callback([&global, &status] { runInfo(global, status); });

    auto options = std::make_shared<SweepOptions>();
    CLI::App* sweep = app.add_subcommand("sweep", "a sweep from START to STOP, written to files or as CSV");
    sweep->add_option("START", options->start, "first frequency: Hz with k, M or G (7.1M)")->required();
    sweep->add_option("STOP", options->stop, "last frequency")->required();
    sweep->add_option("-n", options->points, "points (default 101)");
    sweep->add_option("--repeat", options->repeat, "readings of every point: mean and spread of |Γ| and phase");
    sweep->add_option("--columns", options->columns, "all: CSV with SWR, return loss, |Z|, |Γ|, phase, spread")
        ->check(CLI::IsMember({"all"}));
    sweep->add_option("-o", options->outputs, "FILE.s1p, FILE.csv or FILE.json; several allowed; none: CSV on "
                                              "standard output");
    sweep->callback([&global, &status, options] { runSweepCommand(global, *options, status); });

    addMonitorCommand(app, global, status);
}
}  // namespace qorax
