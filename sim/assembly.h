// The analyzer put together for a run, as qorax-sim and the tests do it: one board, the
// chip's image on the emulated core when there is one, the instrument around them, and
// the touch page calibrated when asked, all before power-on.
#pragma once

#include <optional>

#include "mcu/board.h"
#include "cpu/cortex_m3.h"
#include "cpu/elf_image.h"
#include "instrument.h"

namespace qorax_sim
{
struct AssemblyOptions
{
    vboard::BoardOptions board;            // with the host firmware, unless `image` runs instead
    std::optional<vboard::ElfImage> image; // the chip's, on the emulated core
    InstrumentConfig instrument;
    bool touchCalibrated = false; // an ideal calibration stored in the touch page
};

class Assembly
{
public:
    // Throws vboard::LoadError for a bad load description.
    explicit Assembly(AssemblyOptions options);

    vboard::Board board;
    vboard::CortexM3* core; // with an image, else null
    Instrument instrument;
};
} // namespace qorax_sim
