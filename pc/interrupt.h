// Ctrl-C while the program talks to the instrument: a flag the link's reads watch, so a
// sweep can send off and keep what it measured.
#pragma once

#include <atomic>

namespace qorax
{
// Installs the SIGINT handler (once) and returns the flag it sets.
const std::atomic<bool>& interruptFlag();
}  // namespace qorax
