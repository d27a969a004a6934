// qorax: the analyzer's PC program.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "errors.h"
#include "outside_text.h"

int main(int argc, char** argv)
{
    CLI::App app{"qorax: sweeps, reports, plots and a live monitor for the QORAX antenna analyzer"};
    app.require_subcommand(1);
    qorax::GlobalOptions global;
    app.add_option("--port", global.port,
                   "serial device or link, or tcp:HOST:PORT (default $QORAX_PORT, else ~/.qorax/ttyQORAX)");
    app.add_option("--baud", global.baud, "serial rate (default 9600)")->capture_default_str();
    int status = qorax::kDone;
    qorax::addInstrumentCommands(app, global, status);
    qorax::addFileCommands(app, status);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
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
