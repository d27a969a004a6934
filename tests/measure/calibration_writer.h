// Calibration data written the way the calibration procedures write it: through the
// firmware's record store and the peripheral library's flash operations.
#pragma once

#include <cstdint>
#include <cstring>

#include "osl/osl_cal.h"
#include "stm32f10x.h"

inline bool programWord(uint32_t address, uint32_t value)
{
    FLASH_UnlockBank1();
    FLASH_ClearFlag(OSL_FLASH_FLAGS);
    const bool ok = FLASH_ProgramWord(address, value) == FLASH_COMPLETE;
    FLASH_LockBank1();
    return ok;
}

inline bool programFloat(uint32_t address, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return programWord(address, bits);
}

// One record of calibration file `file` (0..2), as the error-term computation stores it.
inline bool storeErrorTerms(int file, int idx, COMPLEX e00, COMPLEX e11, COMPLEX de)
{
    S_OSLDATA record = {e00, e11, de, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const bool ok = record.StoreToFlash(oslFile[file] + 32u * static_cast<uint32_t>(idx)) == 1;
    FLASH_LockBank1();
    return ok;
}

// The valid marker, written last.
inline bool markFileValid(int file) { return programWord(oslFile[file] + 24, OSL_FILE_VALID); }

inline bool storeAdcCorrection(int idx, float mag0, float phase0)
{
    const uint32_t entry = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(errCorr)) + 8u * static_cast<uint32_t>(idx);
    return programFloat(entry, mag0) && programFloat(entry + 4, phase0);
}
