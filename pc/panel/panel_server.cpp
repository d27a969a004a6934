/*
 * Serves the panel's page and its JSON interface over HTTP. The constructor sets the routes and
 * binds the port before it starts the listening thread. Handlers check what the request brings,
 * then work through panel_: sweeps are handed to its thread, traces are read and changed in its
 * store. A handler that adds, renames or deletes a trace sends a traces event, which is how other
 * open pages can learn of it. In the longer handlers an InputError becomes a refusal with its
 * text.
 */
#include "panel_server.h"

#include <httplib.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pc/errors.h"
#include "http/event_streams.h"
#include "http/guarded_server.h"
#include "pc/instrument_session.h"
#include "pc/json_text.h"
#include "pc/outside_text.h"
#include "panel.h"
#include "panel_assets.h"
#include "reading_spread.h"
#include "pc/plot.h"
#include "pc/quantities.h"
#include "pc/report_output.h"
#include "pc/sweep_files.h"
#include "pc/tdr.h"
#include "pc/tdr_output.h"

namespace qorax::panel
{
namespace
{
using httplib::Request;
using httplib::Response;
using nlohmann::json;

// postSweep() spells these limits out in its messages, so a change here needs one there.
constexpr uint32_t kFewestPoints = 2;
constexpr uint32_t kMostPoints = 1000;
constexpr unsigned kMostRepeats = 100;

void refuse(Response& response, int status, const std::string& why)
{
    response.status = status;
    response.set_content(why + "\n", "text/plain");
}

void answer(Response& response, const json& value)
{
    response.set_header("Cache-Control", "no-store");
    response.set_content(jsonText(value), "application/json");
}

json traceJson(const TraceInfo& info)
{
    return {{"id", info.id}, {"name", info.name}, {"points", info.points}, {"partial", info.partial},
            {"measuring", info.measuring}};
}

// Only for routes whose first group is \d{1,9}: the largest, 999999999, fits a 32-bit int, so
// std::stoi neither throws nor overflows.
int traceId(const Request& request) { return std::stoi(request.matches[1].str()); }

uint32_t whole(const json& body, const char* key, uint32_t fallback)
{
    if (!body.contains(key))
        return fallback;
    // Refuses -1, 2.5 and "5" alike, and 101.0 too, which is parsed as a floating-point number. A
    // key that is present but null is refused, not replaced by the fallback.
    if (!body[key].is_number_unsigned())
        throw InputError(std::string(key) + " must be a whole number");
    return body[key].get<uint32_t>();
}

// A picture of the sweep as `qorax plot` draws it, through a file of the panel's own.
std::string picture(const Sweep& sweep, PlotKind kind, const std::vector<Band>& bands, const std::string& ending)
{
    // A writable array, since mkdtemp() puts the folder's real name in place of the X's. Each call
    // gets a folder of its own, so two pictures drawn at once do not share a file.
    char folder[] = "/tmp/qorax-panel-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error(std::string("cannot make a folder for the picture: ") + std::strerror(errno));
    const std::filesystem::path path = std::filesystem::path(folder) / ("trace" + ending);
    std::string bytes;
    try
    {
        PlotRequest request;
        request.kind = kind;
        request.bands = bands;
        plotSweeps({sweep}, request, path.string());
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (...)
    {
        // The folder goes on failure as well. The bare throw keeps the exception's type, so
        // getTrace() can still answer an InputError with 400.
        std::filesystem::remove_all(folder);
        throw;
    }
    std::filesystem::remove_all(folder);
    return bytes;
}
} // namespace

PanelServer::PanelServer(const ListenAddress& at, std::string bandsName, std::vector<Band> bands, Panel& panel,
                         qorax_http::EventStreams& events)
    : at_(at), bandsName_(std::move(bandsName)), bands_(std::move(bands)), panel_(panel), events_(events),
      server_(std::make_unique<qorax_http::GuardedServer>(
          qorax_http::GuardedServer::Limits{"panel", at.host, kLongestUpload, std::chrono::seconds(30)}))
{
    // Not SO_REUSEPORT, the library's choice, which lets a second program listen on the port.
    server_->set_socket_options([](int socket) {
        // SO_REUSEADDR lets a restarted panel bind its port while connections of the last run are
        // still in TIME_WAIT.
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    route();
    // Port 0 leaves the choice to the system; the port it gave is stored in at_, so that address()
    // names the real one.
    const bool bound = at.port == 0 ? (at_.port = static_cast<uint16_t>(server_->bind_to_any_port(at.host))) > 0
                                    : server_->bind_to_port(at.host, at.port);
    if (!bound)
    {
        // Saved before the message is built, because building the strings may change errno. Zero
        // means no reason is known and none is printed.
        const int why = errno;
        throw std::runtime_error("cannot listen on " + at.host + ":" + std::to_string(at.port) +
                                 (why ? std::string(": ") + std::strerror(why) : std::string()));
    }
    server_->widenBacklog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Returning only once the server runs means that address() can be opened as soon as it is
    // printed and that the destructor's stop() has something to stop.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PanelServer::~PanelServer()
{
    // stop() makes listen_after_bind() return; without it join() would wait for good. After the
    // join no new connection is accepted, and those left can be closed.
    server_->stop();
    thread_.join();
    server_->closeConnections();
}

std::string PanelServer::address() const { return "http://" + at_.host + ":" + std::to_string(at_.port) + "/"; }

void PanelServer::route()
{
    for (std::size_t i = 0; i < kPageAssetCount; i++)
    {
        const qorax_http::PageAsset& asset = kPageAssets[i];
        // The reference captured is to an entry of the static table, not to the loop's variable,
        // so it stays valid for as long as the server runs.
        server_->Get(asset.path, [&asset](const Request&, Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(asset.content, asset.type);
        });
    }
    // Browsers ask for it; the panel has none.
    server_->Get("/favicon.ico", [](const Request&, Response& response) { response.status = 204; });
    server_->Get("/api/instrument", [this](const Request&, Response& response) { answer(response, panel_.instrument()); });
    server_->Get("/api/sweep", [this](const Request&, Response& response) { answer(response, panel_.sweep()); });
    server_->Get("/api/bands", [this](const Request& request, Response& response) {
        json bands = json::array();
        for (const Band& band : plan(request))
            bands.push_back({{"name", band.name}, {"start_hz", band.startHz}, {"stop_hz", band.stopHz}});
        answer(response, {{"plan", bandsName_}, {"bands", bands}});
    });
    server_->Post("/api/sweep", [this](const Request& request, Response& response) { postSweep(request, response); });
    server_->Post("/api/stop", [this](const Request&, Response& response) {
        answer(response, {{"stopped", panel_.stop()}});
    });
    // The connection outlives this handler: its socket goes to events_, which runServe() also
    // gives the panel to send its events through.
    server_->Get("/api/events", [this](const Request&, Response& response) {
        response.set_header("Cache-Control", "no-store");
        qorax_http::GuardedServer::handOver(response, "text/event-stream", [this](int socket) { events_.add(socket); });
    });
    server_->Get("/api/traces", [this](const Request&, Response& response) {
        json list = json::array();
        for (const TraceInfo& info : panel_.traces().list())
            list.push_back(traceJson(info));
        answer(response, list);
    });
    server_->Post("/api/traces", [this](const Request& request, Response& response) { postTrace(request, response); });
    server_->Get(R"(/api/traces/(\d{1,9})\.(s1p|csv|json|png|svg))",
                 [this](const Request& request, Response& response) { getTrace(request, response); });
    server_->Delete(R"(/api/traces/(\d{1,9}))", [this](const Request& request, Response& response) {
        const int id = traceId(request);
        // The look-up first tells an unknown id (404) from a refusal by remove(), which is taken
        // to mean that the trace is still being measured (409).
        if (!panel_.traces().info(id))
            return refuse(response, 404, "no trace " + std::to_string(id));
        if (!panel_.traces().remove(id))
            return refuse(response, 409, "trace " + std::to_string(id) + " is being measured");
        // The event only says that the list has changed; its data is the same null the panel
        // sends, and /api/traces gives the new list.
        events_.send("traces", "null");
        answer(response, {{"deleted", id}});
    });
    server_->Patch(R"(/api/traces/(\d{1,9}))",
                   [this](const Request& request, Response& response) { patchTrace(request, response); });
    server_->Get(R"(/api/traces/(\d{1,9})/report)",
                 [this](const Request& request, Response& response) { getReport(request, response); });
    server_->Get(R"(/api/traces/(\d{1,9})/tdr)",
                 [this](const Request& request, Response& response) { getTdr(request, response); });
    server_->Get(R"(/api/traces/(\d{1,9})/spread)",
                 [this](const Request& request, Response& response) { getSpread(request, response); });
}

std::vector<Band> PanelServer::plan(const Request& request) const
{
    // Only the built-in plans: no path from the page names a file.
    const std::string name = request.get_param_value("bands");
    // The server's own plan is matched by name and not read again. With --bands my.csv,
    // bands=my.csv gives the plan loaded at the start, while bands=other.csv is refused below
    // before bandPlan() could open it.
    if (!request.has_param("bands") || name == bandsName_)
        return bands_;
    if (name == "none")
        return {};
    if (name != "iaru1" && name != "iaru2" && name != "iaru3")
        throw InputError("bands=" + name + ": iaru1, iaru2, iaru3 or none");
    return bandPlan(name);
}

void PanelServer::postSweep(const Request& request, Response& response)
{
    PanelSweep sweep;
    try
    {
        const json body = json::parse(request.body);
        if (!body.is_object())
            throw InputError("the body must be a JSON object");
        if (!body.contains("start_hz") || !body.contains("stop_hz") || !body["start_hz"].is_number() ||
            !body["stop_hz"].is_number())
            throw InputError("start_hz and stop_hz are numbers of hertz");
        sweep.request.startHz = measurableFrequency("start_hz", body["start_hz"].get<double>());
        sweep.request.stopHz = measurableFrequency("stop_hz", body["stop_hz"].get<double>());
        sweep.request.points = whole(body, "points", 101);
        sweep.request.repeat = whole(body, "repeat", 1);
        // Tested before value(), which throws a json::exception for a wrong type; the answer would
        // then claim that the body is no JSON.
        if (body.contains("continuous") && !body["continuous"].is_boolean())
            throw InputError("continuous is true or false");
        sweep.continuous = body.value("continuous", false);
        if (sweep.request.points < kFewestPoints || sweep.request.points > kMostPoints)
            throw InputError("points: 2 to 1000");
        if (sweep.request.repeat > kMostRepeats)
            throw InputError("repeat: 1 to 100");
        checkSweepRequest(sweep.request);
    }
    catch (const json::exception& e)
    {
        return refuse(response, 400, std::string("the body is no JSON: ") + e.what());
    }
    catch (const InputError& e)
    {
        return refuse(response, 400, e.what());
    }
    // Started means accepted: the panel's thread takes the request up on its own, and the trace's
    // id comes with its sweep event. The other two are states that may pass, hence 409 and 503
    // rather than 400.
    switch (panel_.start(sweep))
    {
    case Panel::Start::Busy:
        return refuse(response, 409, "a sweep runs: Stop it first");
    case Panel::Start::NotAnswering:
        return refuse(response, 503, "the instrument does not answer");
    case Panel::Start::Started:
        answer(response, {{"started", true}});
    }
}

void PanelServer::postTrace(const Request& request, Response& response)
{
    const std::string path = request.has_param("name") ? request.get_param_value("name") : "upload";
    // The name as the program shows any name from outside: escaped, cut.
    const std::string name = outsideText(path);
    try
    {
        // Read from memory, the format by the name's ending; the name only labels the trace.
        std::istringstream in(request.body);
        // Read before add(): a body refused with InputError leaves no trace behind and sends no
        // event.
        Sweep sweep = readSweep(in, path);
        const int id = panel_.traces().add(name, std::move(sweep));
        events_.send("traces", "null");
        answer(response, traceJson(*panel_.traces().info(id)));
    }
    catch (const InputError& e)
    {
        refuse(response, 400, e.what());
    }
}

void PanelServer::patchTrace(const Request& request, Response& response)
{
    const int id = traceId(request);
    std::string name;
    try
    {
        const json body = json::parse(request.body);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
            return refuse(response, 400, "the body is {\"name\": \"...\"}");
        // Escaped before it is stored, so a tab in the name is kept as the four characters \x09
        // wherever the name is used later.
        name = outsideText(body["name"].get<std::string>());
    }
    catch (const json::exception& e)
    {
        return refuse(response, 400, std::string("the body is no JSON: ") + e.what());
    }
    if (name.empty())
        return refuse(response, 400, "a trace's name is not empty");
    if (!panel_.traces().rename(id, name))
        return refuse(response, 404, "no trace " + std::to_string(id));
    events_.send("traces", "null");
    answer(response, traceJson(*panel_.traces().info(id)));
}

void PanelServer::getTrace(const Request& request, Response& response)
{
    const int id = traceId(request);
    const std::string ending = "." + request.matches[2].str();
    // A Sweep of the handler's own, not the stored one: it stays valid whatever happens to the
    // store, and setting source below changes nothing in the trace.
    std::optional<Sweep> sweep = panel_.traces().sweep(id);
    if (!sweep)
        return refuse(response, 404, "no trace " + std::to_string(id));
    const std::string name = panel_.traces().info(id)->name;
    try
    {
        // The whole answer is built here first, so that an error halfway can still become a 400
        // with nothing of the picture or file in it.
        std::string bytes;
        const char* type = "application/json";
        if (ending == ".png" || ending == ".svg")
        {
            sweep->source = name; // the legend's
            const std::string kind = request.has_param("kind") ? request.get_param_value("kind") : "swr";
            bytes = picture(*sweep, plotKindOf(kind), plan(request), ending);
            type = ending == ".png" ? "image/png" : "image/svg+xml";
        }
        else
        {
            std::ostringstream out;
            writeSweep(*sweep, out, ending);
            bytes = out.str();
            type = ending == ".s1p" ? "text/plain; charset=utf-8" : ending == ".csv" ? "text/csv; charset=utf-8"
                                                                                    : "application/json";
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(bytes, type);
    }
    catch (const InputError& e)
    {
        refuse(response, 400, e.what());
    }
}

// The frame of the report, spread and TDR answers: write gets the sweep and its name and fills a
// buffer, sent only if it has not thrown. An InputError becomes 422, and since the query is read
// inside write, that goes for a bad bands or vf as well.
void PanelServer::getFigures(const Request& request, Response& response,
                             const std::function<void(const Sweep&, const std::string&, std::ostream&)>& write)
{
    const int id = traceId(request);
    std::optional<Sweep> sweep = panel_.traces().sweep(id);
    if (!sweep)
        return refuse(response, 404, "no trace " + std::to_string(id));
    try
    {
        std::ostringstream out;
        write(*sweep, panel_.traces().info(id)->name, out);
        response.set_header("Cache-Control", "no-store");
        response.set_content(out.str(), "application/json");
    }
    catch (const InputError& e)
    {
        refuse(response, 422, e.what());
    }
}

void PanelServer::getReport(const Request& request, Response& response)
{
    getFigures(request, response, [&](const Sweep& sweep, const std::string& name, std::ostream& out) {
        // plan() is called in here, not before getFigures(), so that its InputError is caught
        // there.
        writeReportJson({{name, report(sweep, plan(request))}}, out);
    });
}

void PanelServer::getSpread(const Request& request, Response& response)
{
    getFigures(request, response, [](const Sweep& sweep, const std::string&, std::ostream& out) {
        json points = json::array();
        // An absent bound becomes null, so every point carries the same keys: for a quantity with
        // key k, k_low and k_high.
        const auto number = [](const std::optional<double>& value) { return value ? json(*value) : json(nullptr); };
        for (const Reading& reading : sweep.points)
        {
            json point = {{"hz", reading.hz}};
            for (SpreadQuantity quantity : kSpreadQuantities)
            {
                const SpreadRange range = readingSpread(reading, sweep.referenceOhms, quantity);
                point[std::string(spreadKey(quantity)) + "_low"] = number(range.low);
                point[std::string(spreadKey(quantity)) + "_high"] = number(range.high);
            }
            points.push_back(point);
        }
        out << jsonText(json{{"points", points}});
    });
}

void PanelServer::getTdr(const Request& request, Response& response)
{
    getFigures(request, response, [&](const Sweep& sweep, const std::string&, std::ostream& out) {
        double vf = 0.66;
        if (request.has_param("vf"))
        {
            const std::string value = request.get_param_value("vf");
            std::size_t used = 0;
            try
            {
                // std::stod stops at the first character it cannot use and leaves the count in
                // used: 0.7 gives 3 of 3, 0.7x gives 3 of 4 and is refused. On abc or 1e999 it
                // throws, used stays 0, and the empty catch lets the test below refuse it.
                vf = std::stod(value, &used);
            }
            catch (const std::logic_error&)
            {
            }
            if (used == 0 || used != value.size())
                throw InputError("vf=" + value + ": a velocity factor, such as 0.66");
        }
        writeTdrJson(timeDomain(sweep, vf), nullptr, vf, out);
    });
}
} // namespace qorax::panel
