// The byte link to the instrument: a serial device (raw 8N1 at the baud rate given) or a
// TCP connection, carrying CR-ended lines both ways.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace qorax
{
// The time a reply may take, besides its bytes' time on the line: a measurement and a
// Bluetooth link's delays.
constexpr double kReplySeconds = 3.0;

class Link
{
public:
    // PORT: a device or a link to one (a leading ~/ is the home folder), or tcp:HOST:PORT.
    // Throws LinkError naming the port when it cannot be opened, InputError for a baud
    // rate no serial port has. replySeconds: the base of lineTimeout.
    static std::unique_ptr<Link> open(const std::string& port, unsigned baud, double replySeconds = kReplySeconds);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The line and a CR. Throws LinkError when the link is gone.
    void send(const std::string& line);
    // The next line without its CR, or nullopt after `seconds` without one, or as soon
    // as *stop is set. Throws LinkError when the link is gone.
    std::optional<std::string> readLine(double seconds, const std::atomic<bool>* stop = nullptr);
    // Time a line of `bytes` takes at the link's rate, with room for the far end's delay.
    double lineTimeout(size_t bytes) const;
    double replySeconds() const { return replySeconds_; }
    // Forgets what was received and not yet read.
    void discardPending() { pending_.clear(); }

    const std::string& port() const { return port_; }
    unsigned baud() const { return baud_; }
    bool isTcp() const { return tcp_; }

private:
    Link(int fd, std::string port, unsigned baud, bool tcp, double replySeconds);
    [[noreturn]] void lost(const std::string& what) const;

    int fd_;
    std::string port_;
    unsigned baud_;
    bool tcp_;
    double replySeconds_;
    std::string pending_;
};

// The port the program talks to: the option, else $QORAX_PORT, else ~/.qorax/ttyQORAX.
std::string defaultPort(const std::string& option);
}  // namespace qorax
