// monitor: a live reading of one frequency, or of a span around it, again and again.
#pragma once

#include "commands.h"

namespace qorax
{
void addMonitorCommand(CLI::App& app, const GlobalOptions& global, int& status);
}  // namespace qorax
