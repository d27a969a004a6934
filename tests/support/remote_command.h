// One remote-control exchange on the assembled instrument, for the rig and the benches.
#pragma once

#include <string>

#include "sim/assembly.h"
#include "sim/remote_reply.h"

// Sends `line` and a CR; the reply up to its final OK or ERROR line (or the version), or
// what came within `limit`.
inline std::string remoteCommand(qorax_sim::Assembly& assembly, const std::string& line, vboard::Picos limit)
{
    vboard::Usart3& serial = assembly.instrument.serial();
    serial.clearTransmitted();
    serial.receive(line + "\r");
    assembly.board.runUntil(
        [&] {
            const auto& sent = serial.transmitted();
            return !sent.empty() && sent.back().value == '\r' && qorax_sim::replyComplete(serial.transmittedText());
        },
        limit);
    return serial.transmittedText();
}
