// Soak of qorax-sim's remote control: a PC client asks for frx100 sweeps one after the
// other for a long virtual time. Every reply must come whole and in order (101 points of
// the asked frequencies, then OK), and the resident memory must stay flat. A benchmark,
// not a test: it prints its figures and fails only on a lost or garbled line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/options.h"
#include "sim/remote_reply.h"
#include "sim/script_runner.h"
#include "sim/simulator.h"

namespace
{
// These must agree with the fq and sw settings main sends, since checkSweep works out the expected
// frequencies from them; 1000000 / 100 gives a whole step of 10000 Hz.
constexpr uint32_t kCentreHz = 14000000;
constexpr uint32_t kSpanHz = 1000000;
constexpr int kSteps = 100;

// Resident set size of this process in KiB.
long residentKiB()
{
    // Both numbers count pages, so 500 resident pages of 4096 bytes make 2000 KiB; a file that
    // cannot be read leaves 0.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool isFixed(const std::string& field, size_t decimals)
{
    // The whole field must parse as a number with its point in place: "49.98" has 5 - 2 - 1 = 2
    // decimals, while "nan" parses but has no point and is refused.
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    const size_t dot = field.find('.');
    return !field.empty() && *end == '\0' && dot != std::string::npos && field.size() - dot - 1 == decimals;
}

// Checks one sweep's reply; counts its points and its bad lines.
void checkSweep(const std::string& reply, long& points, long& bad)
{
    // Text after the last carriage return is not taken as a line.
    std::vector<std::string> lines;
    for (size_t from = 0, cr; (cr = reply.find('\r', from)) != std::string::npos; from = cr + 1)
        lines.push_back(reply.substr(from, cr - from));
    const size_t expected = kSteps + 2;
    // A wrong count costs the difference plus one: 100 lines instead of 102 add 3. The right count
    // without a closing OK adds 1.
    if (lines.size() != expected || lines.back() != "OK")
        bad += static_cast<long>(lines.size() > expected ? lines.size() - expected : expected - lines.size()) + 1;
    // The last line is left to the OK check above; writing k + 1 on the left keeps an empty reply
    // from wrapping below zero.
    for (size_t k = 0; k + 1 < lines.size() && k <= kSteps; k++)
    {
        const std::string& line = lines[k];
        const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
        char mhz[32];
        // Point 0 is 13500000 Hz, printed as 13.500000, and point 100 is 14500000 Hz. These values
        // lie below 2^24, so the passage through float keeps them exact.
        const uint32_t hz = kCentreHz - kSpanHz / 2 + static_cast<uint32_t>(k) * (kSpanHz / kSteps);
        std::snprintf(mhz, sizeof mhz, "%.6f", static_cast<double>(static_cast<float>(hz)) / 1e6);
        // With no comma at all, c1 + 1 wraps to 0 and the second search fails too, so testing c2
        // first keeps substr away from bad positions.
        const bool whole = c2 != std::string::npos && line.substr(0, c1) == mhz &&
                           isFixed(line.substr(c1 + 1, c2 - c1 - 1), 2) && isFixed(line.substr(c2 + 1), 2);
        // The count runs over all sweeps, so at most five bad lines are printed in the whole run.
        if (whole)
            points++;
        else if (bad++ < 5)
            std::fprintf(stderr, "bad line %zu: \"%s\"\n", k, line.c_str());
    }
}
} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    const char* const args[] = {"qorax-soak-bench", "--serial", "none", "--touch-cal", "auto",
                                "--script",         QORAX_TO_REMOTE_CONTROL_SCRIPT};
    const qorax_sim::Options options = qorax_sim::parseOptions(sizeof args / sizeof args[0], args);
    qorax_sim::Simulator sim(options, nullptr);
    sim.boot();
    qorax_sim::runScript(sim, options.script, *options.scriptFile);

    // A reference to the live buffer: the predicate watches it grow, and it is cleared before each
    // command so that an earlier OK cannot pass for the new reply.
    std::string& output = sim.serial().output();
    sim.serial().record(true);
    const auto replied = [&] { return qorax_sim::replyComplete(output); };
    for (const char* setting : {"fq14000000\r", "sw1000000\r"})
    {
        output.clear();
        sim.serial().send(setting);
        if (!sim.run(vboard::seconds(1), replied) || output != "OK\r")
        {
            std::fprintf(stderr, "%s was answered \"%s\"\n", setting, output.c_str());
            return 1;
        }
    }

    const vboard::Picos soakStart = sim.board().now();
    const vboard::Picos soakEnd = soakStart + static_cast<vboard::Picos>(minutes * 60 * vboard::kPicosPerSecond);
    const auto hostStart = std::chrono::steady_clock::now();
    long sweeps = 0, points = 0, bad = 0, firstKiB = 0, largestKiB = 0;
    // The end is checked between sweeps, so the last one may run past it.
    while (sim.board().now() < soakEnd)
    {
        output.clear();
        sim.serial().send("frx100\r");
        if (!sim.run(vboard::seconds(60), replied))
        {
            std::fprintf(stderr, "no reply to frx100 within a minute: \"%s\"\n", output.c_str());
            return 1;
        }
        checkSweep(output, points, bad);
        // The baseline follows the first sweep, which keeps start-up allocations out of the
        // comparison.
        if (++sweeps == 1)
            firstKiB = residentKiB();
        largestKiB = std::max(largestKiB, residentKiB());
    }
    const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
    const double virtualSeconds = vboard::toSeconds(sim.board().now() - soakStart);

    std::printf("virtual time:             %10.1f s (%.1f s of host time, %.0f times real time)\n", virtualSeconds,
                hostSeconds, virtualSeconds / hostSeconds);
    std::printf("frx100 sweeps:            %10ld (%.2f s virtual each)\n", sweeps, virtualSeconds / sweeps);
    std::printf("points whole and in order:%10ld of %ld; lost or garbled lines: %ld\n", points,
                sweeps * (kSteps + 1), bad);
    std::printf("resident memory:          %10ld KiB after the first sweep, %ld KiB at the end, %ld KiB at most\n",
                firstKiB, residentKiB(), largestKiB);
    // Board faults fail the run as well; memory growth is only printed.
    return bad == 0 && sim.board().faults().empty() ? 0 : 1;
}
