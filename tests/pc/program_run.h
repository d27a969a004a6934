// Runs the built qorax program as a script would, for its output and exit status.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct ProgramRun
{
    int status;
    std::string output;  // standard output and error together
};

// `arguments` go through the shell as written; quote paths with spaces.
inline ProgramRun runQorax(const std::string& arguments)
{
    const std::string command = std::string(QORAX_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ProgramRun run{-1, {}};
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The text after the program's command line: the first '{' on.
inline std::string jsonPart(const std::string& output)
{
    const size_t brace = output.find('{');
    return brace == std::string::npos ? std::string() : output.substr(brace);
}
