// qorax-sim: the QORAX firmware on the virtual board, for people and PC software.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "options.h"
#include "script_runner.h"
#include "simulator.h"
#include "window_walk.h"

namespace
{
// A handler may portably write only such a flag, so it does nothing else; the callback given to
// the simulator in main reads the flag from ordinary code.
volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int) { g_stopSignal = 1; }

int usageError(const std::string& message)
{
    std::cerr << "qorax-sim: " << message << " (see --help)" << std::endl;
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    using namespace qorax_sim;
    Options options;
    try
    {
        options = parseOptions(argc, argv);
    }
    catch (const HelpRequested& help)
    {
        std::cout << help.what();
        return 0;
    }
    catch (const UsageError& e)
    {
        return usageError(e.what());
    }

    // The view holds connections up to a bound beneath the descriptor limit; a desktop's
    // soft limit (1,024) is far below what the system grants when asked.
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max)
    {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGHUP, onStopSignal); // the terminal it was started from was closed
    // A file-size limit makes a save fail and be told, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<Simulator> sim;
    try
    {
        sim.emplace(options, [] { return g_stopSignal != 0; });
    }
    catch (const UsageError& e)
    {
        return usageError(e.what());
    }
    if (options.toRemoteControl && !sim->instrument().touchCalibrated())
        return usageError("--window remote-control needs the touch panel calibrated: give --touch-cal auto, or a "
                          "--state folder holding a calibration");
    std::cout << sim->announcement() << std::flush;
    if (!options.scriptFile && !options.viewPort && !sim->instrument().touchCalibrated())
        std::cerr << "qorax-sim: the touch panel is not calibrated: the instrument waits for taps in its "
                     "calibration window, and without --view nothing can tap it (give --touch-cal auto or --view)"
                  << std::endl;

    int status = 0;
    try
    {
        sim->boot();
        if (options.toRemoteControl)
            walkToRemoteControl(*sim);
        if (options.scriptFile)
            runScript(*sim, options.script, *options.scriptFile);
        else
            sim->run(vboard::Scheduler::kNever);
    }
    catch (const Simulator::Ended&)
    {
    }
    catch (const ScriptFailure& e)
    {
        std::cerr << "qorax-sim: " << e.what() << std::endl;
        status = 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "qorax-sim: " << e.what() << std::endl;
        status = 1;
    }
    std::cout << sim->imageReport() << std::flush;
    try
    {
        sim->writeProfile();
    }
    catch (const std::exception& e)
    {
        std::cerr << "qorax-sim: " << e.what() << std::endl;
        status = 1;
    }
    if (!sim->saveState())
        status = 1;
    return status;
}
