// The instrument's screen in a web browser on this machine: a page showing the live LCD,
// on which a mouse press is a finger on the touch panel.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "png_file.h"

namespace httplib
{
class Server;
struct Request;
struct Response;
}

namespace qorax_sim
{
struct ViewTouch
{
    bool down; // false: the pen is lifted
    int x = 0;
    int y = 0;
};

// Serves on 127.0.0.1 from a thread of its own; the simulator hands it frames and takes
// the touches between slices of virtual time, so the board is only touched by its owner.
class HttpView
{
public:
    // Port 0 picks a free one. Throws std::runtime_error when the port cannot be had.
    explicit HttpView(uint16_t port);
    ~HttpView();
    HttpView(const HttpView&) = delete;
    HttpView& operator=(const HttpView&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    void publish(const vboard::RgbImage& screen);
    // The touches clicked since the last call, in order.
    std::vector<ViewTouch> takeTouches();

private:
    void takeTouch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string png_;
    std::vector<ViewTouch> touches_;
};
} // namespace qorax_sim
