// Prints the storage map as a Python module, for the tests that meet the simulator from
// processes of their own: they read its state folder's files.
#include <cstdio>

#include "sim/storage_map.h"

int main()
{
    using namespace qorax_storage;
    std::printf("# Generated from sim/storage_map.h by tests/support/storage_map_py.cpp; edit that.\n");
    std::printf("PAGE_BYTES = %u\n", kPageBytes);
    std::printf("SECTION_BASE = 0x%08X\n", kSectionBase);
    std::printf("SECTION_END = 0x%08X\n", kSectionEnd);
    std::printf("ADC_TABLE = 0x%08X\n", kAdcTable);
    std::printf("CALIBRATION_FILES = (0x%08X, 0x%08X, 0x%08X)\n", kCalibrationFiles[0], kCalibrationFiles[1],
                kCalibrationFiles[2]);
    std::printf("TOUCH_PAGE = 0x%08X\n", kTouchPage);
    std::printf("# Backup registers by the number n of DRn; a frequency also takes DRn+1.\n");
    std::printf("MEASUREMENT_HZ = %d\nGENERATOR_HZ = %d\nPANORAMIC_F1 = %d\nPANORAMIC_SPAN = %d\n", kMeasurementHz,
                kGeneratorHz, kPanoramicF1, kPanoramicSpan);
    std::printf("CRYSTAL_CORRECTION = %d\nCRYSTAL_OFFSET = %d\nCRYSTAL_UNSET = 0x%04X\n", kCrystalCorrection,
                kCrystalOffset, kCrystalUnset);
    return 0;
}
