#include "http_view.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analog/load.h"
#include "analog/load_description.h"
#include "jumper_position.h"
#include "page_assets.h"
#include "http/guarded_server.h"
#include "http/request_guard.h"

namespace qorax_sim
{
namespace
{
using Clock = std::chrono::steady_clock;

// The simulator answers between slices, a few milliseconds apart; much longer means it
// no longer runs them.
constexpr auto kAnswerTimeout = std::chrono::seconds(5);
constexpr std::size_t kLongestSentLine = 200;
// A year, as --duration: well inside the board's clock.
constexpr double kLatestHoldSeconds = 365 * 24 * 3600.0;
// change() compares an answer with this text to choose status 503 over 400, so the destructor has
// to send exactly this constant.
constexpr const char* kStopping = "the simulator is stopping, nothing was changed";

// A coordinate parameter inside 0..limit-1, or -1.
int coordinate(const httplib::Request& request, const char* name, int limit)
{
    if (!request.has_param(name))
        return -1;
    const std::string text = request.get_param_value(name);
    // At most three digits keep stoi within the range of int; signs and blanks fail the digit
    // test. With limit 320, "319" is taken and "320" gives -1.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int value = std::stoi(text);
    return value < limit ? value : -1;
}

// A header can be repeated, and dispatch() passes all its values on, so the check sees more than
// the first one.
std::vector<std::string> headerValues(const httplib::Request& request, const char* name)
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < request.get_header_value_count(name); i++)
        values.push_back(request.get_header_value(name, i));
    return values;
}

// Handlers return through this call, so nothing after a refusal runs.
void refuse(httplib::Response& response, int status, const std::string& why)
{
    response.status = status;
    response.set_content(why + "\n", "text/plain");
}

std::string json(const nlohmann::json& value)
{
    // Load descriptions come from outside and may be no UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace

// The order counts: a first image is published so that /screen.png has something to send from the
// start, the socket options are set before the bind they are meant for, and the routes are
// complete before the thread starts, because handlers read routes_ without the lock.
HttpView::HttpView(uint16_t port, LoadFolder loads)
    : server_(std::make_unique<qorax_http::GuardedServer>()),
      loads_(std::move(loads)),
      run_(static_cast<uint64_t>(Clock::now().time_since_epoch().count()))
{
    publish(vboard::RgbImage(320, 240));
    // The library's own choice, SO_REUSEPORT, would let a second simulator listen on the
    // same port and the page show the two in turn; SO_REUSEADDR still lets a new run take
    // the port at once after the last one ended.
    server_->set_socket_options([](int socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    route();
    // Port 0 lets the system choose; port_ then holds the number chosen, which dispatch() hands to
    // the header check.
    const bool bound = port == 0 ? (port_ = static_cast<uint16_t>(server_->bind_to_any_port("127.0.0.1"))) > 0
                                 : server_->bind_to_port("127.0.0.1", port_ = port);
    if (!bound)
    {
        // Saved before the message is built, since that work may change errno.
        const int why = errno; // the failed bind's, which the library leaves in place
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 (why ? std::string(": ") + std::strerror(why) : std::string()));
    }
    server_->widenBacklog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpView::route()
{
    using httplib::Request;
    using httplib::Response;
    for (std::size_t i = 0; i < kPageAssetCount; i++)
    {
        const qorax_http::PageAsset& asset = kPageAssets[i];
        // The captured reference is bound to the table's entry, not to a loop variable, so it
        // stays valid after the loop.
        routes_.push_back({"GET", asset.path, [&asset](const Request&, Response& response) {
                               response.set_header("Cache-Control", "no-store");
                               response.set_content(asset.content, asset.type);
                           }});
    }
    // The handlers made here keep a bare pointer to this view, so they must not run once it is
    // gone; the destructor sees to that.
    const auto own = [this](void (HttpView::*handler)(const Request&, Response&)) {
        return [this, handler](const Request& request, Response& response) { (this->*handler)(request, response); };
    };
    routes_.insert(routes_.end(),
                   {
                       {"GET", "/screen.png",
                        [this](const Request&, Response& response) {
                            std::lock_guard<std::mutex> lock(mutex_);
                            response.set_header("Cache-Control", "no-store");
                            response.set_content(png_, "image/png");
                        }},
                       {"GET", "/state",
                        [this](const Request&, Response& response) {
                            response.set_header("Cache-Control", "no-store");
                            response.set_content(stateJson(), "application/json");
                        }},
                       {"GET", "/serial",
                        [this](const Request& request, Response& response) {
                            uint64_t first = 0;
                            const std::string from = request.get_param_value("from");
                            // The number has to use up the whole text: "12x" stops early and is
                            // refused, as is a value beyond 64 bits. Without the parameter the
                            // error is ignored and first stays 0.
                            const auto [end, error] = std::from_chars(from.data(), from.data() + from.size(), first);
                            if (request.has_param("from") && (error != std::errc() || end != from.data() + from.size()))
                                return refuse(response, 400,
                                              "the lines from N on are /serial?from=N, N a line number from 0 on");
                            response.set_header("Cache-Control", "no-store");
                            response.set_content(serialJson(first), "application/json");
                        }},
                       {"POST", "/touch", own(&HttpView::takeTouch)},
                       {"POST", "/load", own(&HttpView::takeLoad)},
                       {"POST", "/jumper",
                        [this](const Request& request, Response& response) {
                            const std::string position = request.get_param_value("pos");
                            // Checked before anything is queued, so a misspelt position never
                            // reaches the simulator's side.
                            if (!jumperPosition(position))
                                return refuse(response, 400, "the jumper is /jumper?pos=hw or /jumper?pos=normal");
                            change(BenchRequest::Kind::Jumper, position, response);
                        }},
                       {"POST", "/serial", own(&HttpView::takeSerial)},
                       {"POST", "/clock", own(&HttpView::takeClock)},
                   });
    // Answering Handled for each request keeps the library's own routing out, so the checks in
    // dispatch() come before any route.
    server_->set_pre_routing_handler([this](const Request& request, Response& response) {
        dispatch(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
}

void HttpView::dispatch(const httplib::Request& request, httplib::Response& response)
{
    // This comes first, so a refused request changes nothing and does not learn which paths exist.
    if (const auto why = qorax_http::requestRefusal("view", {"127.0.0.1", port_}, headerValues(request, "Host"),
                                                   headerValues(request, "Origin")))
        return refuse(response, 403, *why);
    // A HEAD is a GET whose body the library leaves out.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // Remembers a path that matched under another method, to tell 405 from 404. The loop has to go
    // on after such a match, because /serial is listed once for GET and again for POST.
    const Route* offered = nullptr;
    for (const Route& route : routes_)
        if (route.path == request.path)
        {
            if (route.method == method)
                return route.handler(request, response);
            offered = &route;
        }
    if (!offered)
        return refuse(response, 404, "the view has nothing at " + request.path);
    refuse(response, 405,
           request.path + (offered->method == "POST" ? " changes the bench: ask with POST"
                                                      : " changes nothing: ask with GET"));
}

void HttpView::takeLoad(const httplib::Request& request, httplib::Response& response)
{
    if (!request.has_param("spec"))
        return refuse(response, 400, "a load is /load?spec=DESCRIPTION");
    try
    {
        // Read here, on the view's worker: a large file must not hold the instrument.
        const std::string description = loads_.confine(request.get_param_value("spec"));
        // The description is parsed before change() queues anything, so a bad one ends in the
        // catch with its own message. The parsed load travels in the request along with the text.
        change(BenchRequest::Kind::Load, description, response, vboard::parseLoad(description));
    }
    catch (const vboard::LoadError& e)
    {
        refuse(response, 400, e.what());
    }
}

void HttpView::takeSerial(const httplib::Request& request, httplib::Response& response)
{
    const std::string line = request.get_param_value("line");
    // has_param tells a missing line from an empty one: /serial?line= sends an empty line. 200
    // bytes pass, 201 do not.
    if (!request.has_param("line") || line.size() > kLongestSentLine || line.find_first_of("\r\n") != std::string::npos)
        return refuse(response, 400,
                      "a line to send is /serial?line=TEXT, up to " + std::to_string(kLongestSentLine) +
                          " bytes without CR or LF (a CR is added)");
    change(BenchRequest::Kind::Send, line, response);
}

void HttpView::takeClock(const httplib::Request& request, httplib::Response& response)
{
    auto clock = std::make_shared<BenchRequest>();
    clock->kind = BenchRequest::Kind::Clock;
    const std::string until = request.get_param_value("until");
    double seconds = -1;
    // Parsed before it is known whether until was given; the result counts only in the third
    // branch. The range test there also drops nan, which fails each comparison, and infinity.
    // Seconds are rounded to whole microseconds: 1.5 becomes 1500000 of them.
    const auto [end, error] = std::from_chars(until.data(), until.data() + until.size(), seconds);
    // Asking for a single parameter refuses contradictions such as hold together with until. A
    // hold is a stop time of 0, which has been reached at any moment; go is the stop time that
    // never comes.
    if (request.params.size() == 1 && request.has_param("hold"))
        clock->holdAt = 0;
    else if (request.params.size() == 1 && request.has_param("go"))
        clock->holdAt = vboard::Scheduler::kNever;
    else if (request.params.size() == 1 && error == std::errc() && end == until.data() + until.size() &&
             seconds >= 0 && seconds <= kLatestHoldSeconds)
        clock->holdAt = static_cast<vboard::Picos>(std::llround(seconds * 1e6)) * vboard::kPicosPerMicro;
    else
        return refuse(response, 400,
                      "the clock is /clock?until=SECONDS (0.." + std::to_string(static_cast<int>(kLatestHoldSeconds)) +
                          " since power-on), /clock?hold or /clock?go");
    change(std::move(clock), response);
}

void HttpView::takeTouch(const httplib::Request& request, httplib::Response& response)
{
    // false is a release, which needs no position; a press needs both x and y in range.
    ViewTouch touch{false};
    if (!request.has_param("up"))
    {
        touch = {true, coordinate(request, "x", 320), coordinate(request, "y", 240)};
        if (touch.x < 0 || touch.y < 0)
            return refuse(response, 400, "x must be 0..319 and y 0..239, or ask for up");
    }
    // Unlike the other changes, a touch is not waited for: "ok" means queued, and takeTouches()
    // hands the touches over in order of arrival.
    std::lock_guard<std::mutex> lock(mutex_);
    touches_.push_back(touch);
    response.set_content("ok\n", "text/plain");
}

void HttpView::change(BenchRequest::Kind kind, const std::string& text, httplib::Response& response,
                      std::unique_ptr<vboard::Load> load)
{
    // Ownership is shared because the waiting handler and whoever takes the request both hold it,
    // and either may let go first.
    auto request = std::make_shared<BenchRequest>();
    request->kind = kind;
    request->text = text;
    request->load = std::move(load);
    change(std::move(request), response);
}

void HttpView::change(std::shared_ptr<BenchRequest> request, httplib::Response& response)
{
    // The future is fetched before the request is queued, since from then on another thread can
    // answer it at any time.
    std::future<std::string> answer = request->done.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read under the same lock as the destructor sets it: a request is either queued before
        // the destructor clears the queue or refused here, so none can slip in behind it.
        if (closing_)
            return refuse(response, 503, kStopping);
        requests_.push_back(request);
    }
    if (answer.wait_for(kAnswerTimeout) == std::future_status::timeout)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto queued = std::find(requests_.begin(), requests_.end(), request);
        // Still queued after the timeout means that nobody took it. Removing it under the lock
        // makes the reply true, as it can no longer be carried out. A request gone from the queue
        // has been taken or answered, so the handler goes on to its real outcome.
        if (queued != requests_.end())
        {
            requests_.erase(queued);
            return refuse(response, 503, "the instrument does not run, nothing was changed");
        }
    }
    const std::string why = answer.get(); // taken already: answered at once
    // An empty answer means success; any other text is the reason for the refusal.
    if (!why.empty())
        return refuse(response, why == kStopping ? 503 : 400, why);
    response.set_content("ok\n", "text/plain");
}

std::string HttpView::stateJson()
{
    nlohmann::json state;
    {
        // One lock covers all these fields, so the reply shows a single published state and not a
        // mix of two. The load names and the JSON text are made after its release, so the
        // simulator's side does not wait for them.
        std::lock_guard<std::mutex> lock(mutex_);
        state["load"] = state_.load;
        state["notice"] = state_.notice;
        state["jumper"] = jumperName(state_.jumper);
        state["time"] = vboard::toSeconds(state_.now);
        state["running"] = state_.running;
        // Running free is reported as holdAt null and held false. With a hold at 2 s, held turns
        // true once the time reaches 2 s.
        const bool free = state_.holdAt == vboard::Scheduler::kNever;
        state["holdAt"] = free ? nlohmann::json(nullptr) : nlohmann::json(vboard::toSeconds(state_.holdAt));
        state["held"] = !free && state_.now >= state_.holdAt;
    }
    // Taken from the clock at construction and repeated in the serial reply, so a client can tell
    // by a changed value that it now talks to another run.
    state["run"] = run_;
    state["defaultLoad"] = vboard::kDefaultAntennaLoad;
    state["loads"] = loads_.names();
    return json(state);
}

std::string HttpView::serialJson(uint64_t first)
{
    // The lines are copied under the lock and turned into JSON outside it, so a long log does not
    // hold up recordSerial().
    std::vector<SerialLog::Line> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines = serial_.since(first);
    }
    nlohmann::json answer = {{"run", run_}, {"lines", nlohmann::json::array()}};
    for (const SerialLog::Line& line : lines)
        answer["lines"].push_back({{"n", line.number},
                                   {"t", vboard::toSeconds(line.at)},
                                   {"from", line.from == SerialLog::Speaker::Host ? "host" : "instrument"},
                                   {"text", line.text},
                                   {"ended", line.ended}});
    return json(answer);
}

// The order matters: closing_ keeps new requests out, the queued ones get an answer so that their
// handlers do not sit out the timeout, and the lock is released before the server stops because
// handlers may need it to finish. Requests already taken are left to their taker, as a promise can
// be answered only once.
HttpView::~HttpView()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        for (const auto& request : requests_)
            request->done.set_value(kStopping);
        requests_.clear();
    }
    server_->stop();
    thread_.join();
    server_->closeConnections(); // the handlers use this view
}

void HttpView::publish(const vboard::RgbImage& screen)
{
    // Encoding is done before locking, so handlers do not wait for it.
    std::string png = vboard::encodePng(screen);
    std::lock_guard<std::mutex> lock(mutex_);
    png_ = std::move(png);
}

void HttpView::publish(const BenchState& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void HttpView::recordSerial(SerialLog::Speaker from, vboard::Picos at, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    serial_.add(from, at, bytes);
}

std::vector<ViewTouch> HttpView::takeTouches()
{
    std::vector<ViewTouch> touches;
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties the queue in one step, so each touch is handed over once.
    touches.swap(touches_);
    return touches;
}

// The caller takes over the duty to answer each request returned here: once it is out of the
// queue, neither the timeout in change() nor the destructor answers it, and its handler waits on
// the promise.
std::vector<std::shared_ptr<BenchRequest>> HttpView::takeRequests()
{
    std::vector<std::shared_ptr<BenchRequest>> requests;
    std::lock_guard<std::mutex> lock(mutex_);
    requests.swap(requests_);
    return requests;
}
} // namespace qorax_sim
