#include "serial_bridge.h"

namespace qorax_sim
{
SerialBridge::SerialBridge(vboard::Board& board, vboard::Usart3& usart, vboard::SerialPeer* peer)
    : board_(board), usart_(usart), peer_(peer)
{
    usart_.onTransmit([this](const vboard::LineByte& byte) {
        const std::string text(1, static_cast<char>(byte.value));
        if (peer_)
            peer_->write(text);
        if (window_ > 0)
        {
            output_ += text;
            if (output_.size() > 2 * window_)
                output_.erase(0, output_.size() - window_);
        }
        if (watcher_)
            watcher_(true, text);
    });
    pollEvent_ = board_.scheduler().after(kPollPeriod, [this] { poll(); });
}

SerialBridge::~SerialBridge()
{
    usart_.onTransmit(nullptr);
    board_.scheduler().cancel(pollEvent_);
}

void SerialBridge::send(const std::string& lines)
{
    waiting_ += lines;
    if (!peerInLine_ && !waiting_.empty())
    {
        type(waiting_);
        waiting_.clear();
    }
}

void SerialBridge::type(const std::string& bytes)
{
    lineFreeAt_ = usart_.receive(bytes);
    if (watcher_)
        watcher_(false, bytes);
}

void SerialBridge::poll()
{
    // Take from the host only what the line can carry until the next poll, so that a
    // fast sender waits in the host's buffer as it would behind a real serial port.
    const vboard::Picos now = board_.now();
    if (peer_ && lineFreeAt_ <= now + kPollPeriod)
    {
        const std::size_t room = static_cast<std::size_t>(2 * kPollPeriod / usart_.lineFrameTime()) + 1;
        const std::string bytes = peer_->readSome(room);
        if (!bytes.empty())
        {
            type(bytes);
            peerInLine_ = bytes.back() != '\r' && bytes.back() != '\n';
        }
        // A peer that left will not end its line: it ends here, so that the lines waiting
        // behind it and the next peer's are not glued onto it.
        if (peer_->takeLeft() && peerInLine_)
        {
            type("\r");
            peerInLine_ = false;
        }
        send({});
    }
    // The usart model keeps every byte it sent; the bridge has passed them on.
    usart_.clearTransmitted();
    pollEvent_ = board_.scheduler().after(kPollPeriod, [this] { poll(); });
}
} // namespace qorax_sim
