// The device's non-volatile state kept in a folder between runs of the simulator: the
// flash storage section (calibrations, touch calibration) and the backup registers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "mcu/board.h"

namespace vboard
{
// A save that failed; the message names the file and the system's reason.
class StateSaveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The folder is another run's: each run writes its whole copy of the device, so two on
// one folder would erase each other's calibrations.
class StateFolderTaken : public std::runtime_error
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
    // Holds the number of the process whose run has the folder, locked while it runs.
    static constexpr const char* kLockFile = "lock";

    // Creates the folder if missing and takes it for this run until destruction (the
    // lock ends with the process, however it ends). Throws StateFolderTaken naming the
    // folder and the run that has it, std::runtime_error naming what else failed (a
    // symbolic link in place of the lock among it).
    explicit StateStore(std::string folder);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // What the folder holds, or a fresh device (erased flash, backup registers 0) for
    // what it does not. Throws std::runtime_error for a file of the wrong size or a
    // symbolic link in its place: no file of the folder is reached through a link.
    PersistentState load();
    // Writes each file that differs from what was loaded or saved last, each attempted
    // whatever became of the other. Each file is replaced whole once the new one is on the disk, so a run killed mid-way or a
    // host that loses power leaves the old or the new one. Throws StateSaveError naming
    // every file that failed, leaving its old file and no partial one; the next save
    // tries again.
    void save(const PersistentState& state);

private:
    std::string path(const char* file) const { return folder_ + "/" + file; }
    void lock();

    std::string folder_;
    int lock_ = -1;
    std::string savedSection_;
    std::string savedBackup_;
};
} // namespace vboard
