// The serial link as a pseudo-terminal that terminal programs and PC software open like a
// serial port.
#pragma once

#include "serial_peer.h"

namespace vboard
{
class PtyPort : public SerialPeer
{
public:
    // Opens a new pseudo-terminal in raw mode; throws std::runtime_error. A non-empty
    // `link` is made a symbolic link to it, so that PC software can keep one port name
    // from run to run: a link left there by a killed run (its terminal gone) is replaced;
    // a link to a terminal still there, or anything else, is refused. The link goes when
    // the port does.
    explicit PtyPort(const std::string& link = {});
    ~PtyPort() override;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    std::string readSome(std::size_t max) override;
    bool takeLeft() override;
    void write(const std::string& bytes) override;
    std::string address() const override { return path_; }
    const std::string& link() const { return link_; }

private:
    int master_ = -1;
    // Held open so that the port keeps its settings and the master never reads as hung
    // up between two programs that open it.
    int slave_ = -1;
    // Tells when a program that opened the terminal for writing closes it: with the
    // slave held open the master never hangs up.
    int closes_ = -1;
    bool closedUnread_ = false; // a close seen, the bytes before it not all read yet
    bool left_ = false;
    std::string path_;
    std::string link_;
};
} // namespace vboard
