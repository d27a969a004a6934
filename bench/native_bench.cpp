// Host time of the firmware built for the PC on the virtual board: a 250-point panoramic
// sweep and a remote frx100, as the image's bench runs them on the emulated core (not a test).
#include <chrono>
#include <cstdio>
#include <string>

#include "mcu/board.h"
#include "platform/host/firmware_image.h"
#include "sim/instrument.h"
#include "instrument_steps.h"

using namespace vboard;

namespace
{
BoardOptions nativeFirmware()
{
    BoardOptions options;
    options.firmware = &qorax_host::firmwareImage();
    return options;
}

qorax_sim::InstrumentConfig seventyFiveOhms()
{
    qorax_sim::InstrumentConfig c;
    c.load = "r:75";
    c.idealFrontEnd = true;
    return c;
}

struct Run
{
    Board board{nativeFirmware()};
    qorax_sim::Instrument instrument{board, seventyFiveOhms()};

    Run()
    {
        instrument.storeIdealTouchCalibration();
        board.boot();
        board.runFor(millis(2000)); // to the configuration window
    }
    void tap(int x, int y, uint64_t ms = 150, uint64_t settle = 500) { bench::tap(board, instrument, x, y, ms, settle); }
    bool synthOn() { return bench::synthOn(instrument); }
    bool command(const std::string& line)
    {
        const std::string reply = bench::command(board, instrument, line);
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
    return run.board.faults().empty() ? 0 : 1;
}
