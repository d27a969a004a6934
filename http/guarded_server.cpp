#include "guarded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "request_guard.h"
#include "request_head.h"

namespace qorax_http
{
struct GuardedServer::Connection
{
    int fd;
    uint16_t port;      // where it came in
    std::string client; // its address
    std::string bytes;  // received, not served yet
    Clock::time_point waitingSince;
    bool polled = false; // since it began to wait: whether the gate could have read it
    std::size_t served = 0;

    Clock::time_point deadline(std::chrono::seconds requestTime) const
    {
        return waitingSince + (bytes.empty() ? kIdleTime : requestTime);
    }
};

namespace
{
// The library hands each accepted socket on at once; the gate does the waiting.
class AtOnce : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

std::string address(int fd, bool peer, int& port)
{
    sockaddr_storage where{};
    socklen_t size = sizeof where;
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&where), &size)
              : getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size)) == 0 &&
        where.ss_family == AF_INET)
    {
        const auto& in = reinterpret_cast<const sockaddr_in&>(where);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    }
    return text;
}

// What a handler hands its connection to, if it does (handOver).
thread_local std::function<void(int)> takenBy;

// One whole request, read from memory; answers go to the socket until the client has
// taken them or kAnswerTime passed.
class RequestStream : public httplib::Stream
{
public:
    RequestStream(int fd, std::string request, const std::atomic<bool>& closing)
        : fd_(fd), request_(std::move(request)), closing_(closing),
          deadline_(std::chrono::steady_clock::now() + GuardedServer::kAnswerTime)
    {
    }

    bool failed() const { return failed_; }

    bool is_readable() const override { return read_ < request_.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char* ptr, size_t size) override
    {
        const std::size_t n = std::min(size, request_.size() - read_);
        std::memcpy(ptr, request_.data() + read_, n);
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        for (std::size_t done = 0; done < size;)
        {
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
            {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return fail();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            pollfd out{fd_, POLLOUT, 0};
            if (closing_ || left.count() <= 0 || ::poll(&out, 1, static_cast<int>(std::min<long>(left.count(), 100))) < 0)
                return fail();
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = address(fd_, true, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip = address(fd_, false, port); }
    socket_t socket() const override { return fd_; }

private:
    ssize_t fail()
    {
        failed_ = true;
        return -1;
    }

    int fd_;
    std::string request_;
    std::size_t read_ = 0;
    const std::atomic<bool>& closing_;
    std::chrono::steady_clock::time_point deadline_;
    bool failed_ = false;
};

struct Refusal
{
    int status;
    const char* reason;
    std::string why;
};

// What the gate does with the bytes of a connection: wait for more, serve the first
// `length` of them, or refuse the request without reading more of it.
struct Verdict
{
    std::size_t length = 0; // 0: wait
    std::optional<Refusal> refusal;
};

// Judged on the bytes as they came, before the library reads them its own way: it cuts a
// value at a NUL, decodes percent signs in it, drops an empty one and splits lines at a
// bare LF, each of which could carry a request past a check made on its reading.
Verdict judge(const std::string& bytes, uint16_t port, const GuardedServer::Limits& limits)
{
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos || headEnd + 4 > GuardedServer::kLongestHead)
    {
        if (bytes.size() <= GuardedServer::kLongestHead)
            return {};
        return {0, Refusal{431, "Request Header Fields Too Large",
                           "the " + limits.name + " takes requests of up to " + std::to_string(GuardedServer::kLongestHead) +
                               " bytes before the body"}};
    }
    const HeadReading reading = readRequestHead(std::string_view(bytes).substr(0, headEnd + 2));
    if (reading.refusal)
        return {0, Refusal{400, "Bad Request", *reading.refusal}};
    const RequestHead& head = reading.head;
    if (const auto why = requestRefusal(limits.name, {limits.address, port}, head.values("host"), head.values("origin")))
        return {0, Refusal{403, "Forbidden", *why}};
    if (!head.values("transfer-encoding").empty())
        return {0, Refusal{411, "Length Required", "the " + limits.name + " takes a request body only with its Content-Length"}};
    // Each range of a multi-range answer repeats the file: a short request could ask for
    // thousands of copies.
    const std::vector<std::string> ranges = head.values("range");
    if (ranges.size() > 1 || (!ranges.empty() && ranges[0].find(',') != std::string::npos))
        return {0, Refusal{416, "Range Not Satisfiable", "the " + limits.name + " answers one range of a file at a time"}};
    std::optional<std::size_t> length;
    for (const std::string& value : head.values("content-length"))
    {
        if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos ||
            (length && *length != std::stoull(value)))
            return {0, Refusal{400, "Bad Request", "the request's Content-Length is not one decimal number"}};
        length = std::stoull(value);
    }
    if (length.value_or(0) > limits.longestBody)
        return {0, Refusal{413, "Payload Too Large",
                           "the " + limits.name + " takes request bodies of up to " +
                               std::to_string(limits.longestBody) + " bytes"}};
    const std::size_t whole = headEnd + 4 + length.value_or(0);
    return {bytes.size() >= whole ? whole : 0, std::nullopt};
}

std::size_t boundUnder(const rlimit& descriptors)
{
    const rlim_t limit = descriptors.rlim_cur;
    if (limit == RLIM_INFINITY || limit >= GuardedServer::kMostConnections + GuardedServer::kReservedDescriptors)
        return GuardedServer::kMostConnections;
    // A process squeezed below its own reserve still serves a page or two.
    return limit > GuardedServer::kReservedDescriptors + 8 ? static_cast<std::size_t>(limit) - GuardedServer::kReservedDescriptors
                                                        : 8;
}

// A refusal made before the body was read, so the connection cannot go on.
void refuse(int fd, const Refusal& refusal)
{
    const std::string body = refusal.why + "\n";
    const std::string answer = "HTTP/1.1 " + std::to_string(refusal.status) + " " + refusal.reason +
                               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
} // namespace

GuardedServer::GuardedServer(Limits limits) : limits_(std::move(limits))
{
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    connectionBound_ = boundUnder(descriptors);
    new_task_queue = [] { return new AtOnce; };
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        throw std::runtime_error(std::string("cannot make the " + limits_.name + "'s gate: ") + std::strerror(errno));
    gate_ = std::thread([this] { gate(); });
}

GuardedServer::~GuardedServer()
{
    closeConnections();
    ::close(wake_);
}

void GuardedServer::widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

void GuardedServer::closeConnections()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        closing_ = true;
        // A worker writing to a client that takes nothing returns at once.
        for (int fd : serving_)
            ::shutdown(fd, SHUT_RDWR);
    }
    wake();
    gate_.join();
    workers_.shutdown();
    for (const auto& connection : waiting_)
        closeSocket(connection->fd);
    waiting_.clear();
}

void GuardedServer::wake()
{
    const uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    auto connection = std::make_shared<Connection>();
    connection->fd = sock;
    int port = 0;
    connection->client = address(sock, true, port);
    address(sock, false, port);
    connection->port = static_cast<uint16_t>(port);
    connection->waitingSince = Clock::now();
    wait(std::move(connection));
    return true;
}

void GuardedServer::wait(std::shared_ptr<Connection> connection)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_)
            return closeSocket(connection->fd);
        connection->polled = false;
        waiting_.push_back(std::move(connection));
        keepBound();
    }
    wake();
}

void GuardedServer::keepBound()
{
    // Judged after the reading, so a request that came whole is served first. Over a
    // bound, the client's or all clients', go the connections slowest with a request
    // they started, oldest first, then those idle after an answer, then those that have
    // sent nothing yet, where a tab's new connection waits for its request however long
    // a busy host keeps the browser from sending it. One the gate has not read yet has
    // had no chance to be slow. It costs a descriptor, so newcomers push out the started
    // and the answered; but only connections the gate has read push out one that sent
    // nothing, or a burst of newcomers would end a tab's before they are read and go
    // themselves.
    std::map<std::string, std::size_t> count; // read connections
    std::size_t read = serving_.size();
    std::size_t total = waiting_.size() + serving_.size();
    for (const auto& c : waiting_)
        if (c->polled)
        {
            count[c->client]++;
            read++;
        }
    if (total <= connectionBound_ &&
        std::all_of(count.begin(), count.end(), [](const auto& n) { return n.second <= kConnectionsPerClient; }))
        return;
    const auto rank = [](const Connection& c) { return c.bytes.empty() ? (c.served > 0 ? 1 : 2) : 0; };
    std::vector<std::shared_ptr<Connection>> order = waiting_;
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return std::make_pair(rank(*a), a->waitingSince) < std::make_pair(rank(*b), b->waitingSince);
    });
    std::unordered_set<const Connection*> closed;
    for (const auto& c : order)
        if (c->polled && (count[c->client] > kConnectionsPerClient || read > connectionBound_ ||
                          (total > connectionBound_ && rank(*c) < 2)))
        {
            count[c->client]--;
            read--;
            total--;
            closeSocket(c->fd);
            closed.insert(c.get());
        }
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const auto& c) { return closed.count(c.get()); }),
                   waiting_.end());
}

void GuardedServer::gate()
{
    std::vector<pollfd> polled;
    // Beside polled[1...], held so that neither a socket's number nor a connection's
    // address can pass to a newcomer while the poll runs.
    std::vector<std::shared_ptr<Connection>> polledConnections;
    while (!closing_)
    {
        auto timeout = std::chrono::milliseconds(1000);
        polled.assign(1, pollfd{wake_, POLLIN, 0});
        polledConnections.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Clock::time_point now = Clock::now();
            for (const auto& c : waiting_)
            {
                polled.push_back(pollfd{c->fd, POLLIN, 0});
                polledConnections.push_back(c);
                timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                c->deadline(limits_.requestTime) - now) +
                                                std::chrono::milliseconds(1));
            }
        }
        ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(timeout.count(), 0)));
        uint64_t woken;
        (void)::read(wake_, &woken, sizeof woken);

        std::vector<std::pair<std::shared_ptr<Connection>, std::size_t>> complete;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closing_)
                break;
            const Clock::time_point now = Clock::now();
            // Connections that came since the poll began are not among them.
            std::unordered_map<const Connection*, short> events;
            for (std::size_t i = 1; i < polled.size(); i++)
                events[polledConnections[i - 1].get()] = polled[i].revents;
            for (auto c = waiting_.begin(); c != waiting_.end();)
            {
                Connection& connection = **c;
                const auto polledHere = events.find(&connection);
                bool gone = false;
                connection.polled = connection.polled || polledHere != events.end();
                if (polledHere != events.end() && polledHere->second != 0)
                {
                    char chunk[4096];
                    const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (n > 0)
                    {
                        if (connection.bytes.empty())
                            connection.waitingSince = now; // the request's time starts
                        connection.bytes.append(chunk, static_cast<std::size_t>(n));
                    }
                    else
                        gone = n == 0 || (errno != EAGAIN && errno != EINTR);
                }
                const Verdict verdict = gone ? Verdict{} : judge(connection.bytes, connection.port, limits_);
                if (verdict.refusal)
                    refuse(connection.fd, *verdict.refusal);
                else if (gone || (verdict.length == 0 && now >= connection.deadline(limits_.requestTime)))
                    closeSocket(connection.fd);
                if (verdict.length > 0)
                {
                    serving_.push_back(connection.fd);
                    complete.emplace_back(*c, verdict.length);
                }
                if (gone || verdict.refusal || verdict.length > 0 || now >= connection.deadline(limits_.requestTime))
                    c = waiting_.erase(c);
                else
                    ++c;
            }
            keepBound();
        }
        for (const auto& [connection, length] : complete)
            workers_.enqueue([this, connection = connection, length = length] { serve(connection, length); });
    }
}

void GuardedServer::handOver(httplib::Response& response, const char* contentType,
                             std::function<void(int socket)> take)
{
    // The library writes the head, then asks for the body: the socket changes hands there,
    // and the refusal to give a body leaves it open.
    response.set_content_provider(contentType, [take = std::move(take)](std::size_t, httplib::DataSink&) {
        takenBy = take;
        return false;
    });
}

void GuardedServer::serve(const std::shared_ptr<Connection>& connection, std::size_t length)
{
    RequestStream stream(connection->fd, connection->bytes.substr(0, length), closing_);
    connection->bytes.erase(0, length);
    const bool last = ++connection->served >= kRequestsPerConnection;
    bool closed = false;
    takenBy = nullptr;
    const bool answered = process_request(stream, last, closed, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serving_.erase(std::find(serving_.begin(), serving_.end(), connection->fd));
    }
    if (takenBy && !stream.failed() && !closing_)
    {
        std::function<void(int)> take = std::move(takenBy);
        takenBy = nullptr;
        return take(connection->fd);
    }
    takenBy = nullptr;
    if (!answered || closed || last || stream.failed())
        return closeSocket(connection->fd);
    connection->waitingSince = Clock::now();
    wait(connection);
    // Bytes of a next request that came along are judged at once.
    wake();
}
} // namespace qorax_http
