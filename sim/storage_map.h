// What outlives a power-off and where the firmware keeps it: the backup registers, by
// the number n of DRn, with their encodings, and the pages of the flash storage section.
// For the simulator and the tests; the firmware keeps its own layout (Src/bkup, Src/osl),
// and a test pins the two together.
#pragma once

#include <cstdint>

namespace qorax_storage
{
// Backup registers. A frequency takes two: the low half in DRn, the high half in DRn+1.
constexpr int kMeasurementHz = 3; // the measurement window's frequency, Hz
constexpr int kGeneratorHz = 5;   // the generator's, Hz
constexpr int kPanoramicF1 = 7;   // the panoramic window's F1, kHz
constexpr int kPanoramicSpan = 9; // its span, as the window's span code
// The crystal correction, stored plus kCrystalOffset; kCrystalUnset (and 0, what a reset
// of the backup domain leaves) stand for none.
constexpr int kCrystalCorrection = 10;
constexpr int kCrystalOffset = 32767;
constexpr uint16_t kCrystalUnset = 0xFFFF;

// The flash storage section, page by page.
constexpr uint32_t kPageBytes = 2048;
constexpr uint32_t kSectionBase = 0x08020000;
constexpr uint32_t kAdcTable = kSectionBase; // the ADC paths' corrections, 6 pages
constexpr uint32_t kAdcTablePages = 6;
constexpr uint32_t kFilePages = 16; // each OSL calibration file
constexpr uint32_t kCalibrationFiles[3] = {kAdcTable + kAdcTablePages * kPageBytes,
                                           kAdcTable + (kAdcTablePages + kFilePages) * kPageBytes,
                                           kAdcTable + (kAdcTablePages + 2 * kFilePages) * kPageBytes};
constexpr uint32_t kTouchPage = kCalibrationFiles[2] + kFilePages * kPageBytes; // the touch calibration
constexpr uint32_t kSectionEnd = kTouchPage + kPageBytes;
} // namespace qorax_storage
