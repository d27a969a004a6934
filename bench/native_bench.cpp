// Host time of the firmware built for the PC on the virtual board: a 250-point panoramic
// sweep and a remote frx100, as the image's bench runs them on the emulated core (not a test).
#include <chrono>
#include <cstdio>
#include <string>

#include "instrument_steps.h"
#include "platform/host/firmware_image.h"
#include "remote_command.h"
#include "sim/assembly.h"

using namespace vboard;

namespace
{
qorax_sim::AssemblyOptions seventyFiveOhms()
{
    qorax_sim::AssemblyOptions options;
    options.board = qorax_host::withFirmware();
    options.instrument.load = "r:75";
    options.instrument.idealFrontEnd = true;
    options.touchCalibrated = true;
    return options;
}

struct Run
{
    qorax_sim::Assembly assembly{seventyFiveOhms()};
    Board& board = assembly.board;

    Run()
    {
        board.boot();
        board.runFor(millis(2000)); // to the configuration window
    }
    void tap(int x, int y, uint64_t ms = 150, uint64_t settle = 500) { bench::tap(assembly, x, y, ms, settle); }
    bool synthOn() { return bench::synthOn(assembly); }
    bool command(const std::string& line)
    {
        const std::string reply = remoteCommand(assembly, line, seconds(120));
        return reply.size() >= 3 && reply.compare(reply.size() - 3, 3, "OK\r") == 0;
    }
};

// Host and virtual seconds of `work`.
template <typename Work>
void report(const char* what, Run& run, Work work)
{
    const Picos virtualStart = run.board.now();
    const auto hostStart = std::chrono::steady_clock::now();
    const bool ended = work();
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
    std::printf("%s: %.2f s virtual, %.3f s host%s\n", what, toSeconds(run.board.now() - virtualStart), host,
                ended ? "" : " (did not end)");
}
} // namespace

int main()
{
    Run run;
    run.tap(60, 225);
    run.board.runFor(millis(3000)); // the panoramic window drawn
    report("panoramic sweep, 250 points", run, [&] {
        run.tap(250, 210, 150, 0);
        return run.board.runUntil([&] { return run.synthOn(); }, seconds(2)) &&
               run.board.runUntil([&] { return !run.synthOn(); }, seconds(120));
    });
    for (int window = 0; window < 3; window++)
        run.tap(60, 225, 1500);
    run.board.runFor(millis(1000));
    run.command("fq14000000");
    run.command("sw1000000");
    report("frx100", run, [&] { return run.command("frx100"); });
    for (const std::string& fault : run.board.faults())
        std::printf("board fault: %s\n", fault.c_str());
    return run.board.faults().empty() ? 0 : 1;
}
