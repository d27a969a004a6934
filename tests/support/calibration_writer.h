// Calibration data written the way the calibration procedures write it: through the
// firmware's record store and the peripheral library's flash operations.
#pragma once

#include <complex>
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

// Raw reflection readings of the short, load and open standards at one grid point.
struct RawReadings
{
    std::complex<float> s, l, o;
};

// Readings of an imperfect bridge that change smoothly along the grid.
inline RawReadings arbitraryReadings(int idx)
{
    const float t = static_cast<float>(idx) / OSL_TOTAL_ENTRIES;
    return {{-0.7f + 0.1f * t, 0.2f - 0.3f * t}, {0.05f * t, -0.04f + 0.02f * t}, {0.6f - 0.2f * t, 0.3f * t}};
}

// The first `count` standards' readings (short, load, open) of record `idx` of file `file`,
// as the scans store them.
inline bool storeReadings(int file, int idx, const RawReadings& r, int count = 3)
{
    const uint32_t slot = oslFile[file] + 32u * static_cast<uint32_t>(idx);
    const std::complex<float> fields[3] = {r.s, r.l, r.o};
    for (int k = 0; k < count; k++)
    {
        if (!programFloat(slot + 8 * k, fields[k].real()) || !programFloat(slot + 8 * k + 4, fields[k].imag()))
            return false;
    }
    return true;
}
