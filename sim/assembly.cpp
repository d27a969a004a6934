/*
 * Builds the board first, then the core and the instrument, which both attach to it, in member
 * order.
 */
#include "assembly.h"

namespace qorax_sim
{
Assembly::Assembly(AssemblyOptions options)
    : board(std::move(options.board)),
      core(options.image ? &board.add<vboard::CortexM3>(*options.image) : nullptr),
      instrument(board, options.instrument)
{
    if (options.touchCalibrated)
        instrument.storeIdealTouchCalibration();
}
} // namespace qorax_sim
