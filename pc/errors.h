// What can end a command early, each with the exit status a script sees.
#pragma once

#include <stdexcept>

namespace qorax
{
enum ExitStatus
{
    kDone = 0,
    kThresholdFailed = 1,
    kUsageOrInput = 2,
    kNoInstrument = 3,
    kRefused = 4,
};

// A command line or input file the program cannot use; the message names it (file and line).
struct InputError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The instrument did not answer, or the link was lost; the message names the port.
struct LinkError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The instrument answered ERROR to a command; the message names the port and the command.
struct RefusedError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
}  // namespace qorax
