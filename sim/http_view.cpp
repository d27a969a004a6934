#include "http_view.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qorax_sim
{
namespace
{
// Twice the panel's size, without smoothing, so that single pixels stay visible.
const char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>QORAX</title>
<style>
body { background: #222; color: #ccc; font-family: sans-serif; text-align: center; }
img { width: 640px; height: 480px; image-rendering: pixelated; border: 12px solid #000;
      border-radius: 6px; cursor: crosshair; user-select: none; -webkit-user-drag: none; }
</style></head>
<body>
<h3>QORAX antenna analyzer</h3>
<img id="screen" src="screen.png" draggable="false" alt="the instrument's screen">
<p>Press the mouse button on the screen to touch it; hold it to hold the finger down.</p>
<script>
const screen = document.getElementById('screen');
let down = false;
function point(e) {
  const r = screen.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left - 12) * 320 / (r.width - 24));
  const y = Math.floor((e.clientY - r.top - 12) * 240 / (r.height - 24));
  return { x: Math.min(319, Math.max(0, x)), y: Math.min(239, Math.max(0, y)) };
}
function touch(query) { fetch('touch?' + query, { method: 'POST' }); }
screen.addEventListener('mousedown', e => {
  e.preventDefault(); down = true; const p = point(e); touch('x=' + p.x + '&y=' + p.y);
});
screen.addEventListener('mousemove', e => {
  if (down) { const p = point(e); touch('x=' + p.x + '&y=' + p.y); }
});
window.addEventListener('mouseup', () => { if (down) { down = false; touch('up'); } });
function refresh() {
  const next = new Image();
  next.onload = () => { screen.src = next.src; setTimeout(refresh, 200); };
  next.onerror = () => setTimeout(refresh, 1000);
  next.src = 'screen.png?t=' + Date.now();
}
setTimeout(refresh, 200);
</script>
</body></html>
)";

// A coordinate parameter inside 0..limit-1, or -1.
int coordinate(const httplib::Request& request, const char* name, int limit)
{
    if (!request.has_param(name))
        return -1;
    const std::string text = request.get_param_value(name);
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int value = std::stoi(text);
    return value < limit ? value : -1;
}
} // namespace

HttpView::HttpView(uint16_t port) : server_(std::make_unique<httplib::Server>())
{
    publish(vboard::RgbImage(320, 240));
    // The server's threads end only when an idle connection times out; a second keeps
    // Ctrl-C prompt while the page, asking five times a second, still reuses its connection.
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(1, 0);
    server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPage, "text/html; charset=utf-8");
    });
    server_->Get("/screen.png", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex_);
        response.set_header("Cache-Control", "no-store");
        response.set_content(png_, "image/png");
    });
    server_->Get("/touch", [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_content("a touch is a POST: /touch?x=X&y=Y (down, or moved), /touch?up\n", "text/plain");
    });
    server_->Post("/touch", [this](const httplib::Request& request, httplib::Response& response) {
        takeTouch(request, response);
    });
    // A bare "curl -X POST" sends no Content-Length: the library would wait for a body
    // until its read timeout and then refuse the request, so such touches are taken here.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "POST" || request.path != "/touch" || request.has_header("Content-Length") ||
            request.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        takeTouch(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    const bool bound = port == 0 ? (port_ = static_cast<uint16_t>(server_->bind_to_any_port("127.0.0.1"))) > 0
                                 : server_->bind_to_port("127.0.0.1", port_ = port);
    if (!bound)
    {
        const int why = errno; // the failed bind's, which the library leaves in place
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 (why ? std::string(": ") + std::strerror(why) : std::string()));
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpView::takeTouch(const httplib::Request& request, httplib::Response& response)
{
    ViewTouch touch{false};
    if (!request.has_param("up"))
    {
        touch = {true, coordinate(request, "x", 320), coordinate(request, "y", 240)};
        if (touch.x < 0 || touch.y < 0)
        {
            response.status = 400;
            response.set_content("x must be 0..319 and y 0..239, or ask for up\n", "text/plain");
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    touches_.push_back(touch);
    response.set_content("ok\n", "text/plain");
}

HttpView::~HttpView()
{
    server_->stop();
    thread_.join();
}

void HttpView::publish(const vboard::RgbImage& screen)
{
    std::string png = vboard::encodePng(screen);
    std::lock_guard<std::mutex> lock(mutex_);
    png_ = std::move(png);
}

std::vector<ViewTouch> HttpView::takeTouches()
{
    std::vector<ViewTouch> touches;
    std::lock_guard<std::mutex> lock(mutex_);
    touches.swap(touches_);
    return touches;
}
} // namespace qorax_sim
