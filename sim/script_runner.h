// Runs a parsed script against the simulated instrument.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "script.h"
#include "simulator.h"

namespace qorax_sim
{
// A step that did not work out (an expected reply missing, a screenshot not written):
// "file:line: message", exit status 1.
class ScriptFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs the steps in order from the current moment, returning after the last one or at
// `quit`. An `expect` looks at what the instrument sent since the script started and
// after the end of the previous match.
void runScript(Simulator& sim, const std::vector<Step>& steps, const std::string& fileName);
} // namespace qorax_sim
