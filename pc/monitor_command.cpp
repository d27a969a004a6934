/*
 * Repeats a sweep of one frequency, or of a span around it, and prints one line for each pass,
 * with a CSV row if a log is asked for. The callback set up by addMonitorCommand calls runMonitor
 * during parsing, and `status` carries the exit code back to the caller. Options are checked and
 * the log opened before the session, so bad input ends the command before the instrument is used.
 * The loop ends at the count, at an interrupt or at the first sweep that does not complete.
 */
#include "monitor_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "errors.h"
#include "frequency.h"
#include "instrument_session.h"
#include "interrupt.h"
#include "number_text.h"
#include "option_checks.h"
#include "outside_text.h"
#include "quantities.h"
#include "sweep_runner.h"
#include "utc_time.h"

namespace qorax
{
namespace
{
struct MonitorOptions
{
    std::string frequency;
    std::string span = "0";
    // Used only with a span above 0.
    uint32_t points = 11;
    double intervalSeconds = 1;
    unsigned count = 0;  // 0: until Ctrl-C
    std::string log;
};

// The pointers refer to readings inside one pass's sweep, so a Line must not outlive that pass.
struct Line
{
    std::string time;
    const Reading* at;       // the reading nearest FREQ
    const Reading* lowest;   // the lowest SWR in the span; null without one
};

std::string lineText(const Line& line)
{
    // No reference is passed, so the SWR rests on reflection's default one. Six decimals of a
    // megahertz show single hertz.
    const std::complex<double> gamma = reflection(line.at->z);
    std::string text = line.time + "  " + fixed(line.at->hz / 1e6, 6) + " MHz  SWR " + fixed(swr(gamma), 2) +
                       "  R " + fixed(line.at->z.real(), 2) + "  X " + fixed(line.at->z.imag(), 2);
    if (line.lowest)
        text += "  lowest SWR " + fixed(swr(reflection(line.lowest->z)), 2) + " at " +
                fixed(line.lowest->hz / 1e6, 6) + " MHz";
    return text;
}

// The columns must keep the order of the header that runMonitor writes; the last two appear only
// with a span.
std::string logRow(const Line& line)
{
    std::string row = line.time + "," + fixed(line.at->hz / 1e6, 6) + "," + fixed(swr(reflection(line.at->z)), 3) +
                      "," + fixed(line.at->z.real(), 2) + "," + fixed(line.at->z.imag(), 2);
    if (line.lowest)
        row += "," + fixed(swr(reflection(line.lowest->z)), 3) + "," + fixed(line.lowest->hz / 1e6, 6);
    return row;
}

// Waits until `until`, or until Ctrl-C.
void pause(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop)
{
    // Sleeps at most 50 ms at a time, so that Ctrl-C is noticed soon. A time already past means no
    // wait.
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
}

void runMonitor(const GlobalOptions& global, const MonitorOptions& options, int& status)
{
    const uint32_t centre = measurableFrequency("FREQ", options.frequency);
    std::optional<double> span = parseFrequency(options.span);
    if (!span)
        throw InputError("--span '" + options.span + "': not a frequency");
    SweepRequest request{centre, centre, 1, 1, std::nullopt};
    if (*span > 0)
    {
        // A FREQ of 7.1 MHz with a span of 200 kHz sweeps from 7.0 to 7.2 MHz. At least two points
        // are taken, even for -n 1, since the span has two ends.
        request.startHz = measurableFrequency("FREQ - span/2", centre - *span / 2);
        request.stopHz = measurableFrequency("FREQ + span/2", centre + *span / 2);
        request.points = std::max<uint32_t>(options.points, 2);
        checkSweepRequest(request);
    }
    std::ofstream log;
    if (!options.log.empty())
    {
        // Opening empties a log that already exists.
        log.open(options.log);
        if (!log)
            throw InputError(options.log + ": cannot be written");
        log << "time,MHz,SWR,R,X" << (*span > 0 ? ",lowest_SWR,lowest_SWR_MHz" : "") << "\n" << std::flush;
    }
    std::unique_ptr<Session> session = openSession(global);
    const std::atomic<bool>& stop = interruptFlag();
    // No session means that opening was interrupted, so the exit code comes from the signal.
    if (!session)
    {
        status = interruptStatus();
        return;
    }
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    for (unsigned done = 0; options.count == 0 || done < options.count; ++done)
    {
        // Taken before the sweep, so the interval runs from start to start: with 1 s and a sweep
        // of 0.4 s, the pause is 0.6 s. A sweep longer than the interval is followed by the next
        // at once.
        const auto next = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(options.intervalSeconds));
        SweepOutcome outcome = runSweep(*session->instrument, request, false, &stop);
        // The readings of a sweep that did not complete are neither shown nor logged.
        if (outcome.end != SweepEnd::Complete)
        {
            // Leaves the live line, so that the message does not run on from it.
            if (terminal)
                std::cout << "\n";
            std::cerr << "qorax: " << outsideText(outcome.message, kLongestMessage) << "\n";
            status = endStatus(outcome.end);
            if (outcome.end == SweepEnd::Refused)
                session->instrument->off();
            return;
        }
        // The searches below dereference their result, so a complete sweep must hold at least one
        // point. On a tie the earlier point wins.
        const std::vector<Reading>& points = outcome.sweep.points;
        Line line{utcNow(true),
                  &*std::min_element(points.begin(), points.end(),
                                     [&](const Reading& a, const Reading& b) {
                                         return std::abs(a.hz - centre) < std::abs(b.hz - centre);
                                     }),
                  nullptr};
        if (*span > 0)
            line.lowest = &*std::min_element(points.begin(), points.end(), [](const Reading& a, const Reading& b) {
                return swr(reflection(a.z)) < swr(reflection(b.z));
            });
        // On a terminal the line overwrites itself: the carriage return goes back to its start,
        // and the escape sequence clears what a longer line left. Piped output gets a line for
        // each reading.
        if (terminal)
            std::cout << "\r" << lineText(line) << "\x1b[K" << std::flush;
        else
            std::cout << lineText(line) << std::endl;
        // Flushed row by row, so the log can be followed live and a sudden end loses no finished
        // row.
        if (log.is_open())
            log << logRow(line) << "\n" << std::flush;
        // There is no wait after the last reading of a count.
        if (options.count == 0 || done + 1 < options.count)
            pause(next, stop);
        if (stop)
        {
            status = interruptStatus();
            break;
        }
    }
    if (terminal)
        std::cout << "\n";
    session->instrument->off();
}
}  // namespace

void addMonitorCommand(CLI::App& app, const GlobalOptions& global, int& status)
{
    // The callback runs after this function has returned, so it shares ownership of the options.
    // `global` and `status` are held by reference and must live until parsing is done.
    auto options = std::make_shared<MonitorOptions>();
    CLI::App* monitor = app.add_subcommand("monitor", "SWR, R and X at FREQ (or over a span around it), live");
    monitor->add_option("FREQ", options->frequency, "the frequency: Hz with k, M or G")->required();
    monitor->add_option("--span", options->span, "a sweep of this width around FREQ (default 0: FREQ alone)");
    monitor->add_option("-n", options->points, "points of the span's sweep (default 11)")
        ->check(wholeNumber(1, UINT32_MAX));
    monitor->add_option("--interval", options->intervalSeconds, "seconds from one reading to the next (default 1)")
        ->check(numberFrom(0));
    monitor->add_option("--count", options->count, "stop after K readings (default 0: until Ctrl-C)")
        ->check(wholeNumber(0, UINT32_MAX));
    monitor->add_option("-o", options->log, "LOG.csv: every reading with its UTC time");
    monitor->callback([&global, &status, options] { runMonitor(global, *options, status); });
}
}  // namespace qorax
