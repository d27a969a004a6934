#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "http/event_streams.h"

namespace qorax_http
{
namespace
{
// Waits for a condition of the streams' thread; a hang guard only.
template <typename Condition> bool eventually(Condition condition)
{
    for (auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60); !condition();
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (std::chrono::steady_clock::now() > guard)
            return false;
    return true;
}

// One client reads all it is sent, as fast as it is sent; one takes nothing. The sender
// never waits for the slow one, which is cut off once its backlog outgrows the bound; the
// other gets every event.
TEST(EventStreams, ASlowClientIsCutOffWithoutHoldingTheOthers)
{
    int reader[2], sleeper[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, reader), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sleeper), 0);
    const std::string data(1000, 'x');
    const std::size_t events = 2 * EventStreams::kLongestBacklog / data.size();
    const std::string last = "event: done\ndata: end\n\n";
    const std::string one = "event: point\ndata: " + data + "\n\n";
    const std::string retry = "retry: 1000\n\n";
    std::string received;
    std::atomic<std::size_t> got{0};
    {
        EventStreams streams;
        streams.add(reader[0]);
        streams.add(sleeper[0]);
        std::thread read([&] {
            char chunk[65536];
            for (ssize_t n; (n = ::read(reader[1], chunk, sizeof chunk)) > 0;)
            {
                received.append(chunk, static_cast<std::size_t>(n));
                got = received.size();
                if (received.size() >= last.size() &&
                    received.compare(received.size() - last.size(), last.size(), last) == 0)
                    break;
            }
        });
        // In rounds the reader takes whole before the next: it keeps up, the other does not.
        constexpr std::size_t kRound = 100;
        for (std::size_t i = 0; i < events; i++)
        {
            streams.send("point", data);
            if ((i + 1) % kRound == 0 && !eventually([&] { return got == retry.size() + (i + 1) * one.size(); }))
            {
                ADD_FAILURE() << "the reader fell behind after " << i + 1 << " events";
                break;
            }
        }
        EXPECT_TRUE(eventually([&] { return streams.count() == 1; })) << "the slow client is cut off";
        streams.send("done", "end");
        read.join();
    }
    std::string all = retry;
    for (std::size_t i = 0; i < events; i++)
        all += one;
    EXPECT_TRUE(received == all + last) << received.size() << " bytes, not " << (all + last).size();
    // The slow client's end is closed: it reads what fit in the socket, then the end.
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(sleeper[1], chunk, sizeof chunk)) > 0)
    {
    }
    EXPECT_EQ(n, 0);
    ::close(reader[1]);
    ::close(sleeper[1]);
}
} // namespace
} // namespace qorax_http
