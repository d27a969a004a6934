// Joins the USART3 model to a program on the host, at the serial line's own pace.
#pragma once

#include <functional>
#include <string>

#include "mcu/board.h"
#include "host/serial_peer.h"
#include "mcu/usart.h"

namespace qorax_sim
{
class SerialBridge
{
public:
    static constexpr vboard::Picos kPollPeriod = vboard::millis(1);

    // `peer` may be null (no host program). Polls it from a board event every
    // kPollPeriod of virtual time, when it also forgets the bytes the model kept.
    SerialBridge(vboard::Board& board, vboard::Usart3& usart, vboard::SerialPeer* peer);
    ~SerialBridge();
    SerialBridge(const SerialBridge&) = delete;
    SerialBridge& operator=(const SerialBridge&) = delete;

    // Lines typed onto the line after those already on their way; while the host program
    // is inside a line of its own they wait for its end, so neither splits the other.
    void send(const std::string& lines);

    // Called with the bytes typed onto the line (fromInstrument false) and those the
    // instrument sent, as they go.
    void onTraffic(std::function<void(bool fromInstrument, const std::string& bytes)> watcher)
    {
        watcher_ = std::move(watcher);
    }

    // What the instrument sent, kept while recording (scripts read it): its last `window`
    // bytes at least, never more than twice that, so that a script waiting for hours
    // holds no more than a later look can use. A window of 0 ends recording.
    void record(std::size_t window) { window_ = window; }
    std::string& output() { return output_; }

private:
    void poll();
    void type(const std::string& bytes);

    // Lines sent while the peer was inside one of its own.
    std::string waiting_;
    bool peerInLine_ = false;

    vboard::Board& board_;
    vboard::Usart3& usart_;
    vboard::SerialPeer* peer_;
    vboard::Picos lineFreeAt_ = 0;
    vboard::Scheduler::EventId pollEvent_ = 0;
    std::function<void(bool, const std::string&)> watcher_;
    std::size_t window_ = 0;
    std::string output_;
};
} // namespace qorax_sim
