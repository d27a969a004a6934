/*
 * Serves server-sent events to many clients from one background thread. add() and send() only
 * append to the shared list or its backlogs under the mutex and then wake the thread, which does
 * the receiving and sending. The object owns the sockets it is given: the thread closes those
 * whose client has left or fallen too far behind, and the destructor closes the rest.
 */
#include "event_streams.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qorax_http
{
EventStreams::EventStreams()
{
    // Non-blocking, because the thread also reads it after rounds in which nobody woke it.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        throw std::runtime_error(std::string("cannot make the event streams' wake-up: ") + std::strerror(errno));
    thread_ = std::thread([this] { run(); });
}

EventStreams::~EventStreams()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    // Set closing_ first, then wake, then join: the thread sees the flag in its next round, and
    // the sockets are closed only when it no longer uses them.
    wake();
    thread_.join();
    for (const Stream& stream : streams_)
    {
        ::shutdown(stream.fd, SHUT_RDWR);
        ::close(stream.fd);
    }
    ::close(wake_);
}

// The eventfd keeps a count until it is read, so a wake-up sent before the poll is not lost and
// several merge into one.
void EventStreams::wake()
{
    const uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
}

void EventStreams::add(int socket)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streams_.push_back({socket, "retry: " + std::to_string(kRetryMs) + "\n\n"});
    }
    wake();
}

void EventStreams::send(const std::string& event, const std::string& data)
{
    // The blank line ends the event, so data must hold no line break.
    const std::string message = "event: " + event + "\ndata: " + data + "\n\n";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Stream& stream : streams_)
            stream.backlog += message;
    }
    wake();
}

std::size_t EventStreams::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.size();
}

void EventStreams::run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point keepAliveAt = Clock::now() + kKeepAlive;
    std::vector<pollfd> polled;
    for (;;)
    {
        polled.assign(1, pollfd{wake_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closing_)
                return;
            // POLLOUT is asked for only with bytes waiting; an idle socket is normally writable
            // and would keep the poll from sleeping.
            for (const Stream& stream : streams_)
                polled.push_back(pollfd{stream.fd, static_cast<short>(POLLIN | (stream.backlog.empty() ? 0 : POLLOUT)), 0});
        }
        // An overdue keep-alive becomes a zero timeout, as a negative one would make poll wait
        // without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(keepAliveAt - Clock::now());
        ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(left.count(), 0)));
        uint64_t woken;
        (void)::read(wake_, &woken, sizeof woken);

        std::lock_guard<std::mutex> lock(mutex_);
        if (Clock::now() >= keepAliveAt)
        {
            // A line starting with a colon is a comment that clients ignore.
            for (Stream& stream : streams_)
                stream.backlog += ":\n\n";
            keepAliveAt = Clock::now() + kKeepAlive;
        }
        for (auto stream = streams_.begin(); stream != streams_.end();)
        {
            bool gone = stream->backlog.size() > kLongestBacklog;
            char discarded[512];
            // A client sends nothing on a stream: bytes are dropped, the end of them is its leaving.
            const ssize_t got = ::recv(stream->fd, discarded, sizeof discarded, MSG_DONTWAIT);
            gone = gone || got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            while (!gone && !stream->backlog.empty())
            {
                const ssize_t sent = ::send(stream->fd, stream->backlog.data(), stream->backlog.size(),
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                // A partial send removes just the bytes taken; when the socket is full the rest
                // waits for POLLOUT.
                if (sent > 0)
                    stream->backlog.erase(0, static_cast<std::size_t>(sent));
                else
                {
                    gone = sent < 0 && errno != EAGAIN && errno != EINTR;
                    break;
                }
            }
            if (gone)
            {
                ::shutdown(stream->fd, SHUT_RDWR);
                ::close(stream->fd);
                stream = streams_.erase(stream);
            }
            else
                ++stream;
        }
    }
}
} // namespace qorax_http
