// One remote-control exchange on the assembled instrument, for the rig and the benches.
#pragma once

#include <string>

#include "sim/assembly.h"
#include "sim/remote_reply.h"

// Sends `line` and a CR; the reply up to its final OK or ERROR line (or the version), or
// what came within `limit`. The wait is checked at every bus access: it keeps the reply as
// it grows and looks at it only when a byte came.
inline std::string remoteCommand(qorax_sim::Assembly& assembly, const std::string& line, vboard::Picos limit)
{
    vboard::Usart3& serial = assembly.instrument.serial();
    serial.clearTransmitted();
    serial.receive(line + "\r");
    std::string reply;
    assembly.board.runUntil(
        [&] {
            const auto& sent = serial.transmitted();
            if (sent.size() == reply.size())
                return false;
            for (size_t i = reply.size(); i < sent.size(); i++)
                reply += static_cast<char>(sent[i].value);
            return reply.back() == '\r' && qorax_sim::replyComplete(reply);
        },
        limit);
    return serial.transmittedText();
}
