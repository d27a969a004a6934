// Server-Sent Events to every page that listens, from one thread of their own: each
// stream has its own backlog, written as fast as its client takes it, so a slow client
// holds neither the sender nor the others; one whose backlog outgrows the bound is cut
// off (its browser connects again and catches up).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorax_http
{
class EventStreams
{
public:
    static constexpr std::size_t kLongestBacklog = 4 << 20;
    // A comment line that lets a client and the streams find a connection gone quiet.
    static constexpr std::chrono::seconds kKeepAlive{15};
    // A browser that lost its stream asks again after this long.
    static constexpr int kRetryMs = 1000;

    EventStreams();
    ~EventStreams();
    EventStreams(const EventStreams&) = delete;
    EventStreams& operator=(const EventStreams&) = delete;

    // A socket whose answer's head (text/event-stream) has gone out; the streams close it.
    void add(int socket);
    // One event to every stream; `data` on one line.
    void send(const std::string& event, const std::string& data);
    std::size_t count();

private:
    struct Stream
    {
        int fd;
        std::string backlog;
    };

    void run();
    void wake();

    std::mutex mutex_;
    std::vector<Stream> streams_;
    int wake_ = -1;
    bool closing_ = false;
    std::thread thread_;
};
} // namespace qorax_http
