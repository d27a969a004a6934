/*
 * Registers the serve command and runs the panel until a signal comes. Events, panel and server
 * are built in that order, each using the ones before it, and are destroyed in reverse, so no
 * handler or publish call outlives what it refers to.
 */
#include "panel_command.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "pc/band_plan.h"
#include "pc/errors.h"
#include "http/event_streams.h"
#include "pc/interrupt.h"
#include "pc/json_text.h"
#include "listen_address.h"
#include "panel.h"
#include "panel_server.h"

namespace qorax
{
namespace
{
struct ServeOptions
{
    std::string listen = "127.0.0.1:8090";
    std::string bands = "iaru1";
};

void runServe(const GlobalOptions& global, const ServeOptions& options, int& status)
{
    // Both options are checked before the panel's thread starts, so a wrong one ends the command
    // without touching the instrument.
    const panel::ListenAddress at = panel::parseListenAddress(options.listen);
    const std::vector<Band> bands = bandPlan(options.bands);
    const std::atomic<bool>& interrupted = interruptFlag();
    qorax_http::EventStreams events;
    panel::Panel panel(global, [&events](const std::string& event, const nlohmann::json& data) {
        events.send(event, jsonText(data));
    });
    std::unique_ptr<panel::PanelServer> server;
    try
    {
        server = std::make_unique<panel::PanelServer>(at, options.bands, bands, panel, events);
    }
    catch (const std::runtime_error& e)
    {
        throw InputError(std::string("--listen: ") + e.what());
    }
    std::cout << "panel: " << server->address() << std::endl;
    if (!at.loopback())
        std::cerr << "qorax: the panel listens on " << at.host
                  << ": anyone who reaches this machine there can drive the instrument\n";
    // Ctrl-C (or SIGTERM, SIGHUP) is the only way out; the flag is all a signal handler may set.
    while (!interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Closed while the server still runs, so that the last events of a sweep can still reach the
    // open pages.
    panel.close();
    status = interruptStatus();
}
} // namespace

void addServeCommand(CLI::App& app, const GlobalOptions& global, int& status)
{
    // Shared with the callback, which runs during parsing, when this function has returned; global
    // and status are held by reference and must live until then.
    auto options = std::make_shared<ServeOptions>();
    CLI::App* serve = app.add_subcommand("serve", "the panel in a browser: live sweeps, markers, traces, reports");
    serve->add_option("--listen", options->listen,
                      "HOST:PORT to serve on (another address than 127.0.0.1 lets the network in)")
        ->capture_default_str();
    serve->add_option("--bands", options->bands, "band plan: iaru1, iaru2, iaru3 or a file of name,start_hz,stop_hz")
        ->capture_default_str();
    serve->callback([&global, &status, options] { runServe(global, *options, status); });
}
} // namespace qorax
