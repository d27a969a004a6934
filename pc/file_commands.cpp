#include "commands.h"

#include <CLI/CLI.hpp>

namespace qorax
{
void addFileCommands(CLI::App&, int&) {}
}  // namespace qorax
