// The byte link to the instrument: a serial device (raw 8N1 at the baud rate given) or a
// TCP connection, carrying CR-ended lines both ways.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace qorax
{
class Link
{
public:
    // PORT: a device or a link to one (a leading ~/ is the home folder), or tcp:HOST:PORT.
    // Throws LinkError naming the port when it cannot be opened, InputError for a baud
    // rate no serial port has.
    static std::unique_ptr<Link> open(const std::string& port, unsigned baud);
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
    // Forgets what was received and not yet read.
    void discardPending() { pending_.clear(); }

    const std::string& port() const { return port_; }
    unsigned baud() const { return baud_; }
    bool isTcp() const { return tcp_; }

private:
    Link(int fd, std::string port, unsigned baud, bool tcp);
    [[noreturn]] void lost(const std::string& what) const;

    int fd_;
    std::string port_;
    unsigned baud_;
    bool tcp_;
    std::string pending_;
};

// The port the program talks to: the option, else $QORAX_PORT, else ~/.qorax/ttyQORAX.
std::string defaultPort(const std::string& option);
}  // namespace qorax
