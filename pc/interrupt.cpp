/*
 * Catches SIGINT and turns it into an atomic flag that waiting code polls.
 */
#include "interrupt.h"

#include <csignal>

namespace qorax
{
namespace
{
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted = true; }
}  // namespace

const std::atomic<bool>& interruptFlag()
{
    // A static's initializer runs once, so later calls only return the flag. SA_RESTART is not
    // set, so a waiting poll ends with EINTR.
    static const bool installed = [] {
        struct sigaction action{};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        return true;
    }();
    (void)installed;
    return interrupted;
}
}  // namespace qorax
