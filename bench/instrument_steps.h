// What the benches do to the assembled instrument: a tap, a look at the synthesizer, a
// remote-control line and its reply.
#pragma once

#include <string>

#include "mcu/board.h"
#include "sim/instrument.h"
#include "sim/remote_reply.h"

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

// The whole reply (or what came in two minutes of virtual time).
inline std::string command(vboard::Board& board, qorax_sim::Instrument& instrument, const std::string& line)
{
    vboard::Usart3& serial = instrument.serial();
    serial.clearTransmitted();
    serial.receive(line + "\r");
    board.runUntil(
        [&] {
            const auto& sent = serial.transmitted();
            return !sent.empty() && sent.back().value == '\r' && qorax_sim::replyComplete(serial.transmittedText());
        },
        vboard::seconds(120));
    return serial.transmittedText();
}
} // namespace bench
