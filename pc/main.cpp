// qorax: the analyzer's PC program.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "errors.h"
#include "option_checks.h"
#include "outside_text.h"
#include "panel/panel_command.h"
#include "program_version.h"

namespace
{
// "qorax: unknown command 'swep'; the commands: info, sweep, ..." when the words hold no
// command, the first word that is no option's value naming it; empty otherwise.
std::string unknownCommand(CLI::App& app)
{
    // Without an argument this lists the commands found in the words. If there is one, the error
    // lies elsewhere and the library's own message is used.
    if (!app.get_subcommands().empty())
        return "";
    std::vector<std::string> words = app.remaining();
    auto word = std::find_if(words.begin(), words.end(), [](const std::string& w) { return w.rfind('-', 0) != 0; });
    if (word == words.end())
        return "";
    std::string names;
    // The empty filter lists all the commands defined, not just those found.
    for (const CLI::App* command : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return "unknown command '" + qorax::outsideText(*word) + "'; the commands: " + names;
}
}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"qorax: sweeps, reports, plots and a live monitor for the QORAX antenna analyzer"};
    app.require_subcommand(1);
    // The global options may come after the command too: qorax sweep 7M 7.2M --port ...
    app.fallthrough();
    app.set_version_flag("--version", qorax::kProgramVersion);
    qorax::GlobalOptions global;
    app.add_option("--port", global.port,
                   "serial device or link, or tcp:HOST:PORT (default $QORAX_PORT, else ~/.qorax/ttyQORAX)");
    // The check lets through rates that no serial port has; the table of rates is consulted when a
    // serial port is opened.
    app.add_option("--baud", global.baud, "serial rate (default 9600)")
        ->capture_default_str()
        ->check(qorax::wholeNumber(0, UINT32_MAX));
    app.add_option("--timeout", global.timeout,
                   "seconds a reply may take, besides its bytes' time on the line (default 3; the first "
                   "answer is awaited at least 10 s)")
        ->check(qorax::numberFromTo(0.1, 86400));
    // The commands get this by reference and set it while parse runs, so it must outlive the
    // parse.
    int status = qorax::kDone;
    qorax::addInstrumentCommands(app, global, status);
    qorax::addFileCommands(app, status);
    qorax::addServeCommand(app, global, status);
    try
    {
        // Parsing also runs the chosen command's callback, which is why errors about input and
        // link are caught here along with those about usage.
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const std::string unknown = unknownCommand(app);
        if (!unknown.empty())
        {
            std::cerr << "qorax: " << unknown << "\n";
            return qorax::kUsageOrInput;
        }
        // exit prints the help, the version or the error. It returns 0 for --help and --version;
        // the library's other codes become the program's one usage code.
        int rc = app.exit(e);
        return rc == 0 ? 0 : qorax::kUsageOrInput;
    }
    catch (const qorax::InputError& e)
    {
        std::cerr << "qorax: " << qorax::outsideText(e.what(), qorax::kLongestMessage) << "\n";
        return qorax::kUsageOrInput;
    }
    catch (const qorax::LinkError& e)
    {
        std::cerr << "qorax: " << qorax::outsideText(e.what(), qorax::kLongestMessage) << "\n";
        return qorax::kNoInstrument;
    }
    return status;
}
