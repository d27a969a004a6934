/*
 * Runs PtyPort and TcpPort against real pseudo-terminals and loopback sockets, with the test
 * acting as the program at the other end through plain file descriptors. Bytes sent to a port are
 * collected by polling readSome, and bytes from a port by poll and read on the descriptor. The
 * tests cover traffic both ways, the notice that a writer has gone, the life of the pty's link,
 * and how TCP clients take turns. What must happen may take up to the long hang guard, while what
 * must not happen is watched for a short time only.
 */
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "host/pty_port.h"
#include "host/tcp_port.h"
#include "temp_path.h"

using namespace vboard;

namespace
{
// Bytes on loopback come at once; a limit that long only guards against a hang on a busy machine.
constexpr auto kHangGuard = std::chrono::milliseconds(20000);

// What `peer` has received, polled until `expected` bytes came or for `limit`: its reads
// never wait.
std::string readFromPeer(SerialPeer& peer, std::size_t expected, std::chrono::milliseconds limit = kHangGuard)
{
    // Running out of time is not an error here: the bytes so far are returned and the caller's
    // comparison fails. Reads take up to 64 bytes, so the result can also be longer than expected,
    // which shows up surplus bytes.
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.size() < expected && std::chrono::steady_clock::now() < until)
    {
        got += peer.readSome(64);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

// How long a test watches for something that must not happen. A passing check spends all of it, so
// it is kept short.
constexpr auto kAWhile = std::chrono::milliseconds(50);

// Whether `peer` tells, within `limit`, that the program that wrote to it has gone; the
// bytes read meanwhile are added to `read`.
bool leaves(SerialPeer& peer, std::string& read, std::chrono::milliseconds limit = kHangGuard)
{
    // Each round reads before it asks takeLeft(), so bytes that arrive ahead of the notice end up
    // in the caller's string. takeLeft() uses the notice up: after a true result it won't be told
    // again.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        read += peer.readSome(64);
        if (peer.takeLeft())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string readFd(int fd, std::size_t expected, std::chrono::milliseconds limit = kHangGuard)
{
    std::string got;
    pollfd p{fd, POLLIN, 0};
    // The limit applies to each wait, not to the whole call, so it starts again after every chunk.
    // End of file or a read error ends the loop with what has come so far.
    while (got.size() < expected && ::poll(&p, 1, static_cast<int>(limit.count())) > 0)
    {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The kernel completes the connection as soon as the port listens, even before the port accepts
// it. The caller owns the descriptor and closes it. EXPECT is used because ASSERT can't stand in a
// function that returns a value.
int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}
} // namespace

TEST(PtyPort, CarriesBytesBothWaysUntranslated)
{
    PtyPort port;
    // rfind with position 0 can match only at the start, so this tests the prefix.
    ASSERT_EQ(port.address().rfind("/dev/pts/", 0), 0u) << port.address();
    EXPECT_EQ(port.readSome(16), "") << "nothing waiting, no wait";

    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    const int pc = ::open(port.address().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(pc, 0);
    // A raw line: CR stays CR, no echo, no line buffering in either direction.
    ASSERT_EQ(::write(pc, "ver\r", 4), 4);
    EXPECT_EQ(readFromPeer(port, 4), "ver\r");
    // On a line with the usual terminal settings CR would be turned into LF, and 0x03 taken as the
    // interrupt character instead of being delivered.
    port.write("AA-170 201\r\x03\xff");
    EXPECT_EQ(readFd(pc, 13), "AA-170 201\r\x03\xff");
    ::close(pc);

    // A second program finds the port as the first left it.
    const int next = ::open(port.address().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(next, 0);
    port.write("OK\r");
    EXPECT_EQ(readFd(next, 3), "OK\r");
    ::close(next);
}

TEST(PtyPort, TellsWhenAProgramThatWroteClosesIt)
{
    PtyPort port;
    // A program that only reads or sets the port (stty) has no line to leave.
    const int looker = ::open(port.address().c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(looker, 0);
    ::close(looker);
    std::string read;
    // The looker never wrote, so its close must not be reported.
    EXPECT_FALSE(leaves(port, read, kAWhile));

    const int pc = ::open(port.address().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(pc, 0);
    ASSERT_EQ(::write(pc, "ve", 2), 2);
    // This wait also reads the "ve", which is why nothing more is expected when the program
    // closes.
    EXPECT_FALSE(leaves(port, read, kAWhile)) << "still there";
    ::close(pc);
    read.clear();
    EXPECT_TRUE(leaves(port, read));
    EXPECT_EQ(read, "") << "its bytes came before";
    EXPECT_FALSE(port.takeLeft()) << "told once";

    // What it wrote just before closing is read before the leave is told.
    const int again = ::open(port.address().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(again, 0);
    // More than one read's worth: at 64 bytes a time it takes at least five reads. A notice given
    // as soon as the close was seen would leave most of it unread.
    const std::string many(300, 'a');
    ASSERT_EQ(::write(again, many.data(), many.size()), static_cast<ssize_t>(many.size()));
    ::close(again);
    read.clear();
    EXPECT_TRUE(leaves(port, read));
    EXPECT_EQ(read, many);
}

TEST(PtyPort, LinkNamesThePortWhileItLasts)
{
    const std::string link = testTempPath("ttyQORAX");
    ::unlink(link.c_str());
    {
        PtyPort port(link);
        EXPECT_EQ(port.link(), link);
        const int pc = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(pc, 0);
        port.write("OK\r");
        EXPECT_EQ(readFd(pc, 3), "OK\r");
        ::close(pc);
    }
    // lstat looks at the link itself. stat would follow it and fail for a link to a vanished
    // terminal too, which would not prove that the link was removed.
    struct stat there{};
    EXPECT_NE(::lstat(link.c_str(), &there), 0) << "removed with the port";

    // A killed run leaves its link behind, to a terminal gone with it; the next run takes
    // the name over.
    ASSERT_EQ(::symlink(testTempPath("gone-pts").c_str(), link.c_str()), 0);
    {
        PtyPort port(link);
        // readlink adds no terminating zero. The cleared buffer, with one byte held back, supplies
        // it.
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), port.address());
        ::unlink(link.c_str());
        // The link no longer leads to this port's terminal, so the port must not remove it when it
        // goes out of scope just below.
        ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0); // another run took it since
    }
    EXPECT_EQ(::lstat(link.c_str(), &there), 0) << "another run's link is left alone";
    ::unlink(link.c_str());
}

TEST(PtyPort, LinkOfALiveRunIsKept)
{
    const std::string link = testTempPath("ttyQORAX-live");
    ::unlink(link.c_str());
    std::string address;
    {
        PtyPort running(link);
        address = running.address();
        try
        {
            // The first port is still alive here, so its link leads to an existing terminal,
            // unlike the dangling one in the test above. The refusal must name the link and leave
            // it in place.
            PtyPort second(link);
            FAIL() << "took the link of a live run";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(link), std::string::npos) << e.what();
        }
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0) << "the live run's link is still there";
        EXPECT_EQ(std::string(target), address);
    }
    struct stat there{};
    EXPECT_NE(::lstat(link.c_str(), &there), 0) << "removed with the port that made it";
}

TEST(PtyPort, LinkOverAnythingElseIsRefused)
{
    const std::string file = testTempPath("not-a-link");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the port looks at it.
    std::ofstream(file) << "keep me";
    try
    {
        PtyPort port(file);
        FAIL() << "replaced a file";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
    ::unlink(file.c_str());
}

TEST(PtyPort, NobodyReadingLosesBytesWithoutBlocking)
{
    PtyPort port;
    // 64 chunks of 4096 bytes make 262144, far more than a pseudo-terminal holds for a reader that
    // never comes.
    const std::string chunk(4096, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; i++)
        port.write(chunk);
    // A write that waited for a reader would never end; this only tells it from a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(TcpPort, ServesOneClientAtATimeOnLoopback)
{
    // Port 0 lets the kernel pick a free one, so port() has to report the number actually bound.
    TcpPort port(0);
    ASSERT_NE(port.port(), 0);
    EXPECT_EQ(port.address(), "tcp 127.0.0.1:" + std::to_string(port.port()));
    port.write("lost"); // nobody connected

    const int first = connectTo(port.port());
    // Nothing was sent, so nothing may come; the port is polled for a while before connected() is
    // asked.
    EXPECT_EQ(readFromPeer(port, 1, kAWhile), "");
    EXPECT_TRUE(port.connected());
    ASSERT_EQ(::send(first, "fq7000000\r", 10, 0), 10);
    EXPECT_EQ(readFromPeer(port, 10), "fq7000000\r");
    port.write("OK\r");
    EXPECT_EQ(readFd(first, 3), "OK\r");

    // The next one waits while the first is still talking, and gets its turn after it.
    const int second = connectTo(port.port());
    // The send succeeds although the port is busy with the first client, because the kernel holds
    // the bytes until the second gets its turn. They must still be there after the first closes.
    ASSERT_EQ(::send(second, "ver\r", 4, 0), 4);
    EXPECT_EQ(readFromPeer(port, 1, kAWhile), "");
    port.write("OK\r");
    EXPECT_EQ(readFd(first, 3), "OK\r");
    EXPECT_EQ(readFd(second, 1, kAWhile), "");
    ::close(first);
    EXPECT_EQ(readFromPeer(port, 4), "ver\r");
    port.write("AA-170 201\r");
    EXPECT_EQ(readFd(second, 11), "AA-170 201\r");
    ::close(second);
}

TEST(TcpPort, ClientThatReconnectsAtOnceIsServed)
{
    TcpPort port(0);
    for (int i = 0; i < 5; i++)
    {
        SCOPED_TRACE(i);
        // The old connection's end is still unread when the new one comes.
        const int old = connectTo(port.port());
        ASSERT_EQ(::send(old, "ver\r", 4, 0), 4);
        ::close(old);
        const int fresh = connectTo(port.port());
        ASSERT_EQ(::send(fresh, "on\r", 3, 0), 3);
        // If one read joined the bytes of both clients, this would hold "ver\ron\r" and the
        // comparison below would fail.
        std::string got = readFromPeer(port, 4);
        ASSERT_EQ(got, "ver\r");
        EXPECT_EQ(readFromPeer(port, 3), "on\r");
        port.write("OK\r");
        EXPECT_EQ(readFd(fresh, 3), "OK\r");
        ::close(fresh);
    }
}

TEST(TcpPort, TellsWhenTheClientLeavesOrStopsSending)
{
    // -1 is no mode of shutdown; it stands for a full close here. With SHUT_WR the client stops
    // sending but can still receive.
    for (const int how : {-1, static_cast<int>(SHUT_WR)})
    {
        SCOPED_TRACE(how == -1 ? "closed" : "half closed");
        TcpPort port(0);
        const int client = connectTo(port.port());
        ASSERT_EQ(::send(client, "ve", 2, 0), 2);
        std::string read;
        EXPECT_FALSE(leaves(port, read, kAWhile)) << "still there";
        EXPECT_EQ(read, "ve");
        if (how == -1)
            ::close(client);
        else
            ::shutdown(client, how);
        EXPECT_TRUE(leaves(port, read));
        // The string was not cleared, so "ve" again means that the leave brought no further bytes.
        EXPECT_EQ(read, "ve");
        EXPECT_FALSE(port.takeLeft()) << "told once";
        if (how != -1)
            ::close(client);
    }
}

TEST(TcpPort, HalfClosedClientStillGetsItsReplies)
{
    TcpPort port(0);
    const int client = connectTo(port.port());
    ASSERT_EQ(::send(client, "ver\r", 4, 0), 4);
    ::shutdown(client, SHUT_WR);
    EXPECT_EQ(readFromPeer(port, 4), "ver\r");
    // The result is ignored: the port is polled on past the end of the client's data, so that the
    // reply is written after the half close could be noticed.
    readFromPeer(port, 1, kAWhile);
    port.write("AA-170 201\r");
    EXPECT_EQ(readFd(client, 11), "AA-170 201\r");
    ::close(client);
}

TEST(TcpPort, NewClientHearsNothingMeantForTheOldOne)
{
    // Output written once the new client has connected but before it sends, then output written
    // after it has sent. In the third case "7.001" is continued by "000,50.00,0.00\r", and that
    // tail must be held back too, up to its CR. In the last one no CR ever comes, and after a
    // quiet spell the next reply must get through whole instead of being taken for the tail.
    struct Case
    {
        const char* name;
        std::string beforeItSpeaks;
        std::string afterItSpeaks;
        bool quietBeforeItSpeaks;
    } cases[] = {
        {"idle", "", "", false},
        {"whole lines", "7.000000,50.00,0.00\r7.001000,50.00,0.00\r", "", false},
        {"a line on its way", "7.000000,50.00,0.00\r7.001", "000,50.00,0.00\r", false},
        // A reply cut short by a full send queue never gets its line end.
        {"a line left unfinished", "AA-1", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TcpPort port(0);
        const int old = connectTo(port.port());
        ASSERT_EQ(::send(old, "frx1000\r", 8, 0), 8);
        EXPECT_EQ(readFromPeer(port, 8), "frx1000\r");
        // Goes to the old client while it is still the one served, so the new one must not see it
        // either.
        port.write("6.999000,50.00,0.00\r");
        ::shutdown(old, SHUT_WR);
        readFromPeer(port, 1, kAWhile);
        const int fresh = connectTo(port.port());
        // Gives the port time to take the new client before more of the old output is written.
        readFromPeer(port, 1, kAWhile);
        port.write(c.beforeItSpeaks);
        if (c.quietBeforeItSpeaks)
            readFromPeer(port, 1, kAWhile);
        ASSERT_EQ(::send(fresh, "ver\r", 4, 0), 4);
        EXPECT_EQ(readFromPeer(port, 4), "ver\r");
        port.write(c.afterItSpeaks);
        port.write("AA-170 201\r");
        EXPECT_EQ(readFd(fresh, 11), "AA-170 201\r");
        // The reply must be the first thing the new client reads, and also the last.
        EXPECT_EQ(readFd(fresh, 1, kAWhile), "");
        ::close(fresh);
        ::close(old);
    }
}

TEST(TcpPort, PortInUseIsNamed)
{
    TcpPort first(0);
    try
    {
        // The first port is still listening, so the second can't bind. The message must give
        // address and port.
        TcpPort second(first.port());
        FAIL() << "bound twice";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(first.port())), std::string::npos);
    }
}
