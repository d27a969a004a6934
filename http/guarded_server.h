// An HTTP server which no client can tie up: a connection waits for its whole request in
// one poll loop, under deadlines and a bound per client, and only a complete request of a
// bounded size, its Host and Origin the server's own, takes one of a few workers, where the
// handlers serve it. Slow or idle clients therefore cost a socket, never a worker, and
// stop() is prompt. A handler may hand its connection over (streams of events), which then
// holds no worker either.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorax_http
{
class GuardedServer : public httplib::Server
{
public:
    static constexpr std::size_t kLongestHead = 8192;
    static constexpr std::chrono::seconds kIdleTime{5}; // from an answer to the next request
    static constexpr std::chrono::seconds kAnswerTime{2}; // for the client to take an answer
    static constexpr std::size_t kConnectionsPerClient = 64;
    // All clients together, and beneath the process's descriptor limit by a reserve for
    // its own files, so that a new connection always finds a descriptor: a local process
    // can come from many loopback addresses.
    static constexpr std::size_t kMostConnections = 4096;
    static constexpr std::size_t kReservedDescriptors = 64;
    static constexpr std::size_t kWorkers = 4;
    static constexpr std::size_t kRequestsPerConnection = 100;

    struct Limits
    {
        std::string name = "view"; // the server as its refusals name it
        std::string address = "127.0.0.1"; // where it listens: the Host its requests must name
        std::size_t longestBody = 4096;
        std::chrono::seconds requestTime{2}; // from a request's first byte to its last
    };

    explicit GuardedServer(Limits limits);
    GuardedServer() : GuardedServer(Limits{}) {}

    // How many connections the server holds at most under the descriptor limit it runs with.
    std::size_t connectionBound() const { return connectionBound_; }
    ~GuardedServer() override;

    // From a handler: once the answer's head has gone out, `take` gets the connection's
    // socket, which is then its own to write to and close; the worker is free at once.
    // The response must have no body: it is given a stream of its own.
    static void handOver(httplib::Response& response, const char* contentType, std::function<void(int socket)> take);

    // After binding: the library listens with a backlog of 5 connections, and beyond them
    // a person's connection would wait for its retransmission, a second later.
    void widenBacklog();
    // Ends every connection at once and the workers once their handlers return; after
    // stop(), before what the handlers use goes away.
    void closeConnections();

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    bool process_and_close_socket(socket_t sock) override;
    void gate();
    void keepBound(); // with the lock held
    void serve(const std::shared_ptr<Connection>& connection, std::size_t length);
    void wait(std::shared_ptr<Connection> connection);
    void wake();

    const Limits limits_;
    httplib::ThreadPool workers_{kWorkers};
    std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> waiting_;
    std::vector<int> serving_; // sockets whose request a worker has
    int wake_ = -1;
    std::atomic<bool> closing_{false};
    bool closed_ = false;
    std::thread gate_;
    std::size_t connectionBound_;
};
} // namespace qorax_http
