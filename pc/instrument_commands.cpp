#include "commands.h"

#include <CLI/CLI.hpp>

namespace qorax
{
void addInstrumentCommands(CLI::App&, const GlobalOptions&, int&) {}
}  // namespace qorax
