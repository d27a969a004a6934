// The instrument in a web browser on this machine: a page showing the live LCD, on which a
// mouse press or a finger is a finger on the touch panel, and beside it the bench: the
// load on the port, the calibration jumper and the serial line.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analog/analog_front_end.h"
#include "analog/load.h"
#include "core/scheduler.h"
#include "load_folder.h"
#include "host/png_file.h"
#include "serial_log.h"

namespace httplib
{
struct Request;
struct Response;
}

namespace qorax_http
{
class GuardedServer;
}

namespace qorax_sim
{
struct ViewTouch
{
    bool down; // false: the pen is lifted
    int x = 0;
    int y = 0;
};

// What the page shows of the bench, as the simulator last saw it.
struct BenchState
{
    std::string load;
    std::string notice; // what the load has to say, such as a file's edge value held
    vboard::Jumper jumper = vboard::Jumper::Normal;
    vboard::Picos now = 0;
    bool running = false;
    vboard::Picos holdAt = vboard::Scheduler::kNever; // where virtual time stands still; kNever: it runs freely
};

// A change to the bench asked for over HTTP; the simulator makes it between slices and
// answers with an empty text, or why it could not.
struct BenchRequest
{
    enum class Kind
    {
        Load,   // text: a load description, confined to the --loads folder
        Jumper, // text: "hw" or "normal"
        Send,   // text: a line to type, without its CR
        Clock   // holdAt: where virtual time is to stand still (0: now; kNever: nowhere)
    };
    Kind kind;
    std::string text;
    vboard::Picos holdAt = vboard::Scheduler::kNever;
    std::unique_ptr<vboard::Load> load; // Load: read and checked already, off the firmware's thread
    std::promise<std::string> done;
};

// Serves on 127.0.0.1 from threads of its own; the simulator hands it frames, the bench's
// state and the serial traffic, and takes the touches and bench requests between slices
// of virtual time, so the board is only touched by its owner.
class HttpView
{
public:
    // Port 0 picks a free one. Throws std::runtime_error when the port cannot be had,
    // also when another program listens on it.
    HttpView(uint16_t port, LoadFolder loads);
    ~HttpView();
    HttpView(const HttpView&) = delete;
    HttpView& operator=(const HttpView&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    void publish(const vboard::RgbImage& screen);
    void publish(const BenchState& state);
    void recordSerial(SerialLog::Speaker from, vboard::Picos at, const std::string& bytes);
    // The touches clicked since the last call, in order.
    std::vector<ViewTouch> takeTouches();
    // The bench requests since the last call, in order; each must be answered.
    std::vector<std::shared_ptr<BenchRequest>> takeRequests();

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    struct Route
    {
        std::string method;
        std::string path;
        Handler handler;
    };

    void route();
    // The one way in: the guard, then the table, else why not.
    void dispatch(const httplib::Request& request, httplib::Response& response);
    void takeTouch(const httplib::Request& request, httplib::Response& response);
    void takeLoad(const httplib::Request& request, httplib::Response& response);
    void takeSerial(const httplib::Request& request, httplib::Response& response);
    void takeClock(const httplib::Request& request, httplib::Response& response);
    // Queues the request and answers once the simulator has made it.
    void change(std::shared_ptr<BenchRequest> request, httplib::Response& response);
    void change(BenchRequest::Kind kind, const std::string& text, httplib::Response& response,
                std::unique_ptr<vboard::Load> load = nullptr);
    std::string stateJson();
    std::string serialJson(uint64_t first);

    std::unique_ptr<qorax_http::GuardedServer> server_;
    std::vector<Route> routes_;
    const LoadFolder loads_;
    const uint64_t run_; // tells the page that the simulator was started anew
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string png_;
    BenchState state_;
    SerialLog serial_;
    std::vector<ViewTouch> touches_;
    std::vector<std::shared_ptr<BenchRequest>> requests_;
    bool closing_ = false;
};
} // namespace qorax_sim
