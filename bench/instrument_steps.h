// What the benches do to the assembled instrument besides remote control (remote_command.h):
// a tap and a look at the synthesizer.
#pragma once

#include "sim/assembly.h"

namespace bench
{
inline void tap(qorax_sim::Assembly& assembly, int x, int y, uint64_t ms = 150, uint64_t settle = 500)
{
    assembly.instrument.touch().press(x, y, assembly.board.now(), vboard::millis(ms));
    assembly.board.runFor(vboard::millis(ms + settle));
}

inline bool synthOn(qorax_sim::Assembly& assembly)
{
    const vboard::SynthOutput out = assembly.instrument.synth().output(0);
    return out.enabled && out.hz > 0;
}
} // namespace bench
