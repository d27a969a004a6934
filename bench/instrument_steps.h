// What the benches do to the assembled instrument: a tap, a look at the synthesizer, a
// remote-control line and its reply.
#pragma once

#include <string>

#include "board.h"
#include "instrument.h"
#include "remote_reply.h"

namespace bench
{
inline void tap(vboard::Board& board, qorax_sim::Instrument& instrument, int x, int y, uint64_t ms = 150,
                uint64_t settle = 500)
{
    instrument.touch().press(x, y, board.now(), vboard::millis(ms));
    board.runFor(vboard::millis(ms + settle));
}

inline bool synthOn(qorax_sim::Instrument& instrument)
{
    const vboard::SynthOutput out = instrument.synth().output(0);
    return out.enabled && out.hz > 0;
}

// The whole reply (or what came in two minutes of virtual time). The wait is checked at
// every bus access: it keeps the reply as it grows and looks at it only when a byte came.
inline std::string command(vboard::Board& board, qorax_sim::Instrument& instrument, const std::string& line)
{
    vboard::Usart3& serial = instrument.serial();
    serial.clearTransmitted();
    serial.receive(line + "\r");
    std::string reply;
    board.runUntil(
        [&] {
            const auto& sent = serial.transmitted();
            if (sent.size() == reply.size())
                return false;
            for (size_t i = reply.size(); i < sent.size(); i++)
                reply += static_cast<char>(sent[i].value);
            return reply.back() == '\r' && qorax_sim::replyComplete(reply);
        },
        vboard::seconds(120));
    return serial.transmittedText();
}
} // namespace bench
