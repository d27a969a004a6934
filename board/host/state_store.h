// The device's non-volatile state kept in a folder between runs of the simulator: the
// flash storage section (calibrations, touch calibration) and the backup registers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "board.h"

namespace vboard
{
// A save that failed; the message names the file.
class StateSaveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class StateStore
{
public:
    static constexpr uint32_t kSectionBase = 0x08020000;
    static constexpr uint32_t kSectionSize = 0x0803B800 - kSectionBase;
    static constexpr const char* kFlashFile = "flash-storage.bin";
    static constexpr const char* kBackupFile = "backup-registers.bin";

    // Creates the folder if missing; throws std::runtime_error naming what failed.
    explicit StateStore(std::string folder);

    // What the folder holds, or a fresh device (erased flash, backup registers 0) for
    // what it does not. Throws std::runtime_error for a file of the wrong size.
    PersistentState load();
    // Writes both files when they differ from what was loaded or saved last. Each file
    // is replaced whole, so a run killed mid-way leaves the old or the new one. Throws
    // StateSaveError.
    void save(const PersistentState& state);

private:
    std::string path(const char* file) const { return folder_ + "/" + file; }

    std::string folder_;
    std::string savedSection_;
    std::string savedBackup_;
};
} // namespace vboard
