// The program's commands, registered on one command line. Each sets `status` when it has run.
#pragma once

#include <string>

#include "link.h"

namespace CLI
{
class App;
}

namespace qorax
{
struct GlobalOptions
{
    std::string port;  // empty: $QORAX_PORT, else ~/.qorax/ttyQORAX
    unsigned baud = 9600;
    double timeout = kReplySeconds;  // the base of every wait for a reply
};

// info, sweep, monitor: the commands that talk to the instrument.
void addInstrumentCommands(CLI::App& app, const GlobalOptions& global, int& status);
// report, plot, tdr: the commands that work on files.
void addFileCommands(CLI::App& app, int& status);
}  // namespace qorax
