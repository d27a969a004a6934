// Ctrl-C, a closed terminal or a kill while the program talks to the instrument: a flag
// the link's reads watch, so a sweep can send off and keep what it measured.
#pragma once

#include <atomic>
#include <string>

namespace qorax
{
// Installs the handler (once) for SIGINT, SIGTERM, SIGHUP and SIGPIPE (standard output's
// reader gone), and returns the flag it sets.
const std::atomic<bool>& interruptFlag();
// What set the flag first: "Ctrl-C", "SIGTERM", "SIGHUP" or "SIGPIPE".
std::string interruptCause();
// 128 and the number of the signal that set the flag first.
int interruptStatus();
}  // namespace qorax
