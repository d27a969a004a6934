// The assembled instrument with the firmware's drivers started in main's order, for
// calling the calibration operations straight from a test.
#pragma once

#include <cstdint>
#include <cstring>

#include "board.h"
#include "firmware_image.h"
#include "instrument.h"
#include "window_firmware.h"

class InstrumentRig
{
public:
    explicit InstrumentRig(vboard::BoardOptions options = {})
        : board(qorax_host::withFirmware(std::move(options))), instrument(board, qorax_sim::InstrumentConfig{})
    {
    }

    void powerUp() { window_firmware::startDrivers(); }

    uint32_t word(uint32_t address) const
    {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof w);
        return w;
    }
    bool erased(uint32_t address, uint32_t bytes) const
    {
        for (uint32_t a = address; a < address + bytes; a += 4)
            if (word(a) != 0xFFFFFFFFu)
                return false;
        return true;
    }

    vboard::Board board;
    qorax_sim::Instrument instrument;
};
