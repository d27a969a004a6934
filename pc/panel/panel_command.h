// serve: the panel in a browser, until Ctrl-C.
#pragma once

#include "pc/commands.h"

namespace qorax
{
void addServeCommand(CLI::App& app, const GlobalOptions& global, int& status);
} // namespace qorax
