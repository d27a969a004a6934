// Any command line (one argument a line): options the simulator can run with, --help, or
// one UsageError; nothing else may escape.
#include <cstdint>
#include <sstream>
#include <vector>

#include "fuzz_check.h"
#include "sim/options.h"

// Splits the input at line feeds into arguments and checks what the parser accepts. An exception
// of another type is not caught here, so it ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program's name takes the place of argv[0].
    std::vector<std::string> words{"qorax-sim"};
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string word; std::getline(in, word);)
        words.push_back(word);
    // Pointers are taken only once words is complete, since its growth could move the strings they
    // point into.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    try
    {
        const qorax_sim::Options options = qorax_sim::parseOptions(static_cast<int>(argv.size()), argv.data());
        // The upper limit is 31536000 seconds; a NaN fails the comparisons too.
        if (options.durationSeconds)
            FUZZ_CHECK(*options.durationSeconds > 0 && *options.durationSeconds <= 365 * 24 * 3600.0,
                       std::to_string(*options.durationSeconds));
        FUZZ_CHECK(!options.stateFolder || !options.stateFolder->empty(), "empty state folder");
        FUZZ_CHECK(options.scriptFile.has_value() || options.script.empty(), "steps without a script");
    }
    catch (const qorax_sim::HelpRequested&)
    {
    }
    catch (const qorax_sim::UsageError& e)
    {
        FUZZ_CHECK(*e.what() != '\0', "a usage error without a message");
    }
    return 0;
}
