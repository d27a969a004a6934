// The chip's figures from its own image on the emulated core: a panoramic sweep, a
// remote sweep, a whole OSL calibration through the configuration window, the analysis
// of one capture, stack and heap, and how fast the emulation runs (not a test).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "instrument_steps.h"
#include "remote_command.h"
#include "sim/assembly.h"

using namespace vboard;

namespace
{
// Pure red and pure green in 16-bit 5-6-5 colour: the top five bits are red, the middle six green.
// waitForLine compares pixels with them exactly, so a shade one step off does not count.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0;

class Bench
{
public:
    // Boots the image and runs two virtual seconds, so every Bench starts from a fresh boot.
    explicit Bench(const std::string& elf)
        : assembly(options(elf)), board(assembly.board), core(*assembly.core), instrument(assembly.instrument)
    {
        board.boot();
        board.runFor(millis(2000)); // to the configuration window
    }

    // Runs the board for the press and then for settle. With settle 0 it returns as the press
    // ends, leaving the caller to watch what the tap started.
    void tap(int x, int y, uint64_t ms = 150, uint64_t settle = 500) { bench::tap(assembly, x, y, ms, settle); }
    bool synthOn() { return bench::synthOn(assembly); }
    // Counts the exact matches in a band 32 rows high and 320 pixels wide, where the calibration
    // prompts appear.
    int lineColour(uint16_t colour)
    {
        int n = 0;
        for (int y = 100; y <= 131; y++)
            for (int x = 0; x < 320; x++)
                n += instrument.lcd().content(x, y) == colour;
        return n;
    }
    // Looks before it runs the board, so a line already on the screen satisfies it at once.
    // Otherwise it polls every 250 ms of virtual time and gives up after 300 s.
    bool waitForLine(uint16_t colour)
    {
        for (Picos waited = 0; waited < seconds(300); waited += millis(250))
        {
            if (lineColour(colour) > 100)
                return true;
            board.runFor(millis(250));
        }
        return false;
    }
    std::string command(const std::string& line) { return remoteCommand(assembly, line, seconds(120)); }
    // Prints the board's faults; true when there were none.
    bool faultless() const
    {
        for (const std::string& fault : board.faults())
            std::printf("board fault: %s\n", fault.c_str());
        return board.faults().empty();
    }

    // Must stay above the references: members are initialised in the order of declaration, and the
    // three below are bound to parts of this one.
    qorax_sim::Assembly assembly;
    Board& board;
    CortexM3& core;
    qorax_sim::Instrument& instrument;

private:
    static qorax_sim::AssemblyOptions options(const std::string& elf)
    {
        qorax_sim::AssemblyOptions o;
        o.image.emplace(elf);
        o.instrument.load = "r:75";
        o.instrument.idealFrontEnd = true;
        o.touchCalibrated = true;
        return o;
    }
};

// Where a panoramic point's time goes: each function's calls charged to the part they
// serve, the innermost call deciding; a function the image lacks is left out.
class Breakdown
{
public:
    explicit Breakdown(CortexM3& core) : core_(core)
    {
        std::vector<uint32_t> entries;
        for (const auto& [function, part] : kParts)
            if (const auto entry = core.image().symbol(function))
            {
                // Both vectors grow together, so that the index of a watched region is also the
                // index of its part in partOf_.
                entries.push_back(*entry);
                partOf_.push_back(part);
            }
        core.watchRegions(entries);
        if (const auto analysis = core.image().symbol(kAnalysis))
            analysis_ = std::find(entries.begin(), entries.end(), *analysis) - entries.begin();
    }

    void print(int points)
    {
        const auto& regions = core_.regions();
        double ms[kPartCount] = {};
        // Regions past the watched entries count as other. The time is averaged per point: 5 s
        // over 250 points gives 20 ms.
        for (size_t i = 0; i < regions.size(); i++)
            ms[i < partOf_.size() ? partOf_[i] : kOther] += toSeconds(regions[i].time) * 1000 / points;
        std::printf("panoramic point: analysis %.1f ms, captures %.1f ms, retune bus %.2f ms, settling %.1f ms, "
                    "other %.1f ms\n",
                    ms[kAnalysisPart], ms[kCaptures], ms[kRetuneBus], ms[kSettling], ms[kOther]);
        // The index test comes first because analysis_ keeps its huge initial value when the image
        // lacks the function, and the call count must be nonzero as it divides below.
        if (analysis_ < partOf_.size() && regions[analysis_].calls)
            std::printf("analysis of one capture: %.3f ms, %llu instructions (mean of %llu)\n",
                        toSeconds(regions[analysis_].time) * 1000 / static_cast<double>(regions[analysis_].calls),
                        static_cast<unsigned long long>(regions[analysis_].instructions / regions[analysis_].calls),
                        static_cast<unsigned long long>(regions[analysis_].calls));
    }

private:
    enum Part
    {
        kAnalysisPart,
        kCaptures,
        kRetuneBus,
        kSettling,
        kOther,
        // Sizes the array of sums in print, so it stays last.
        kPartCount
    };
    // Has to match the image's symbol to the letter, parameter types included, as do the names
    // below; a name that does not match is dropped without a message.
    static constexpr const char* kAnalysis = "Goertzel(COMPLEX*, COMPLEX*)";
    // The measurement's own time outside its analysis and retune is its captures' (the
    // wait for the DMA is in it); the retune's own, outside the synthesizer's register
    // writes and their arithmetic, its wait to the settling time; filtering and correction
    // are the rest.
    static constexpr std::pair<const char*, Part> kParts[] = {
        {kAnalysis, kAnalysisPart},
        {"DSP_Measure(unsigned long, int, int, int)", kCaptures},
        {"ConfigDMA()", kCaptures},
        {"si5351_set_freq(unsigned long, si5351_clock)", kRetuneBus},
        {"si5351_clock_enable(si5351_clock, unsigned char)", kRetuneBus},
        {"GEN_SetMeasurementFreq(unsigned long)", kSettling},
        {"Sleep(unsigned long)", kSettling},
        {"DSP_FilterArray(float*, int, int)", kOther},
        {"DSP_FilterPhases(float*, int, int, unsigned long)", kOther},
        {"DSP_PhaseDifference(float, float, unsigned long)", kOther},
        {"OSL_CorrectZ(unsigned long, COMPLEX)", kOther},
    };

    CortexM3& core_;
    std::vector<Part> partOf_;
    size_t analysis_ = ~size_t{0};
};

// Takes the virtual time, instruction count, wall clock and CPU clock on construction; each reader
// returns the difference since then. It keeps a reference, so the Bench must outlive it.
struct Stopwatch
{
    Stopwatch(Bench& b) : bench(b), virtualStart(b.board.now()), instructions(b.core.instructions()) {}
    double virtualSeconds() const { return toSeconds(bench.board.now() - virtualStart); }
    double hostSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
    }
    uint64_t executed() const { return bench.core.instructions() - instructions; }
    // The process's CPU time: what the emulation costs, however busy the machine.
    static double cpuNow()
    {
        // Sums the CPU time of all threads of the process, so it can exceed the wall time.
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    double cpuSeconds() const { return cpuNow() - cpuStart; }

    Bench& bench;
    Picos virtualStart;
    uint64_t instructions;
    std::chrono::steady_clock::time_point hostStart = std::chrono::steady_clock::now();
    double cpuStart = cpuNow();
};
} // namespace

int main(int argc, char** argv)
{
    const std::string elf = argc > 1 ? argv[1] : "build/stm32/qorax.elf";
    bool faultless = true;
    {
        Bench b(elf);
        b.tap(60, 225);
        b.board.runFor(millis(3000)); // the panoramic window drawn
        // Created once the window is drawn, so that the drawing stays out of the figures per
        // point.
        Breakdown breakdown(b.core);
        // Started before the tap, so the 150 ms press counts too: 0.6 ms on each of the 250
        // points.
        Stopwatch sweep(b);
        b.tap(250, 210, 150, 0);
        // The wait for the synthesizer to come on must precede the wait for it to go off, which
        // would otherwise be met before the sweep began.
        b.board.runUntil([&] { return b.synthOn(); }, seconds(2));
        b.board.runUntil([&] { return !b.synthOn(); }, seconds(120));
        std::printf("panoramic sweep, 250 points: %.2f s virtual (%.1f ms a point), %.2f s host, %.0f M "
                    "instructions; emulation %.1f times real time\n",
                    sweep.virtualSeconds(), sweep.virtualSeconds() * 1000 / 250, sweep.hostSeconds(),
                    static_cast<double>(sweep.executed()) / 1e6, sweep.virtualSeconds() / sweep.hostSeconds());
        std::printf("emulation speed during the sweep: %.1f times real time (%.2f s of CPU time)\n",
                    sweep.virtualSeconds() / sweep.cpuSeconds(), sweep.cpuSeconds());
        breakdown.print(250);

        for (int window = 0; window < 3; window++)
            b.tap(60, 225, 1500);
        // The remote window sleeps 250 ms after the touch ends and then discards the bytes
        // received so far; a command sent too early would be lost.
        b.board.runFor(millis(1000));
        b.command("fq14000000");
        b.command("sw1000000");
        Stopwatch frx(b);
        // With the centre at 14 MHz and a span of 1 MHz this sends 101 points, from 13.5 to 14.5
        // MHz in steps of 10 kHz, then OK.
        const std::string reply = b.command("frx100");
        std::printf("frx100: %.2f s virtual, %.2f s host (%zu bytes of reply)\n", frx.virtualSeconds(),
                    frx.hostSeconds(), reply.size());
        // Read after both sweeps, so the high-water marks cover the two of them.
        const auto stack = b.core.stackUse();
        const auto heap = b.core.heapUse();
        if (stack && heap)
            std::printf("stack high-water %u of %u bytes, heap high-water %u of %u bytes\n", stack->used, stack->size,
                        heap->used, heap->size);
        // The call stands first so that its faults are printed whatever the flag already holds.
        faultless = b.faultless() && faultless;
    }
    {
        // Open-short-load calibration of file A from the configuration window.
        Bench b(elf);
        b.tap(220, 15);  // file A
        b.tap(160, 115); // OSL calibration
        b.tap(160, 165); // go: the short prompt
        if (!b.waitForLine(kRed))
            return std::puts("no short prompt"), 1;
        // Started with the prompt already up, so boot and menu taps are left out, while the three
        // taps below add 1.65 s each.
        Stopwatch osl(b);
        const char* standards[] = {"r:5", "r:50", "r:500"};
        for (int i = 0; i < 3; i++)
        {
            // The load has to be in place before the tap that starts its scan.
            b.instrument.setLoad(standards[i]);
            // The long settle gives the old red prompt time to go; waitForLine would take it for
            // the end of the scan.
            b.tap(160, 120, 150, 1500);
            // The first two scans end in a red prompt for the next standard, the third in a green
            // line.
            if (!b.waitForLine(i < 2 ? kRed : kGreen))
                return std::printf("the scan with %s did not end\n", standards[i]), 1;
        }
        std::printf("OSL calibration, three scans of the grid: %.1f s virtual, %.1f s host\n", osl.virtualSeconds(),
                    osl.hostSeconds());
        const auto stack = b.core.stackUse();
        if (stack)
            std::printf("stack high-water after the calibration %u of %u bytes\n", stack->used, stack->size);
        faultless = b.faultless() && faultless;
    }
    return faultless ? 0 : 1;
}
