#include "interrupt.h"

#include <csignal>

namespace qorax
{
namespace
{
std::atomic<bool> interrupted{false};
std::atomic<int> firstSignal{0};

extern "C" void onInterrupt(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    interrupted = true;
}
}  // namespace

const std::atomic<bool>& interruptFlag()
{
    static const bool installed = [] {
        struct sigaction action{};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // A closed reader of standard output (a pipe's end, a terminal gone) must not kill
        // the program before it has written the files.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)installed;
    return interrupted;
}

std::string interruptCause()
{
    switch (firstSignal.load())
    {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "Ctrl-C";
    }
}

int interruptStatus() { return 128 + (firstSignal.load() ? firstSignal.load() : SIGINT); }
}  // namespace qorax
