// Runs the built qorax program as a script would, for its output and exit status.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "temp_path.h"

struct ProgramRun
{
    int status;
    std::string out;     // standard output
    std::string err;     // standard error
    std::string output;  // both, standard output first
};

// `arguments` go through the shell as written; quote paths with spaces.
inline ProgramRun runQorax(const std::string& arguments)
{
    const std::string errors = testTempPath("stderr.txt");
    const std::string command = std::string(QORAX_PROGRAM) + " " + arguments + " 2>" + errors;
    ProgramRun run{-1, {}, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ostringstream err;
    err << std::ifstream(errors).rdbuf();
    run.err = err.str();
    std::remove(errors.c_str());
    run.output = run.out + run.err;
    return run;
}
