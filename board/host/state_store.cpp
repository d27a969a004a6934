/*
 * Keeps the flash section and the backup registers in two plain files of a folder that one process
 * at a time holds by a lock. Construction makes the folder and takes the lock; load() lays the
 * files over an erased device and remembers their bytes; save() turns a state into the same byte
 * form and rewrites a file when its bytes differ from the remembered ones. For that comparison
 * load() comes before the first save().
 */
#include "state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vboard
{
namespace
{
static_assert(StateStore::kSectionBase + StateStore::kSectionSize <= Flash::kBase + Flash::kSize, "inside the array");
constexpr uint32_t kSectionOffset = StateStore::kSectionBase - Flash::kBase;
constexpr std::size_t kBackupBytes = 2 * BackupDomain::kRegisters;

// A file of the folder is the run's own: a link could make a save write, or the lock
// truncate, whatever it points to.
std::runtime_error linkRefused(const std::string& path)
{
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(path, error).string();
    const bool dangling = !std::filesystem::exists(path, error);
    return std::runtime_error(path + " is a symbolic link to " + target + (dangling ? ", which does not exist" : "") +
                              "; the state folder's files must be plain files");
}

// The whole file, or nothing when it does not exist. A link is refused even when its
// target exists, and a link to nothing is not taken for a fresh device either: the
// calibration it was meant to reach would be lost at the next save.
bool readFile(const std::string& path, std::string& contents)
{
    // O_NOFOLLOW applies to the file's own name, not to the folders before it. It makes a link
    // fail with ELOOP even when its target is missing, which keeps that case apart from ENOENT.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return false;
    if (fd < 0 && errno == ELOOP)
        throw linkRefused(path);
    if (fd < 0)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    contents.clear();
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int why = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(why));
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Takes its reason from errno, so a caller that has made other calls since the failure must put
// errno back first. The old file keeps its name and contents; the temporary one is removed.
[[noreturn]] void failSave(const std::string& what, const std::string& temporary)
{
    const int why = errno;
    ::unlink(temporary.c_str());
    throw StateSaveError(what + ": " + std::strerror(why));
}

bool writeAll(int fd, const std::string& contents)
{
    // write() may take less than it is given: if 100000 of the section's 112640 bytes go out, the
    // next pass offers the remaining 12640. An interrupted call adds 0 and is tried again.
    for (std::size_t done = 0; done < contents.size();)
    {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// The new file reaches the disk before it takes the old one's name, and the name before
// the save counts as done.
void replaceFile(const std::string& folder, const std::string& path, const std::string& contents)
{
    const std::string temporary = path + ".new";
    // A killed run's leftover goes first, whatever it is: a link there is not followed.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        failSave("cannot save " + path, temporary);
    if (!writeAll(fd, contents) || ::fsync(fd) != 0)
    {
        const int why = errno;
        ::close(fd);
        errno = why;
        failSave("cannot save " + path, temporary);
    }
    if (::close(fd) != 0)
        failSave("cannot save " + path, temporary);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        failSave("cannot replace " + path, temporary);
    // By now the new file has the name and no temporary is left, so failSave() has nothing to
    // remove. The throw below still matters: save() then keeps its old remembered bytes and writes
    // the file again next time.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    const int why = errno;
    if (dir >= 0)
        ::close(dir);
    if (!synced)
        throw StateSaveError("cannot save " + path + " (the folder's entry): " + std::strerror(why));
}

std::string section(const PersistentState& state)
{
    if (state.flash.empty())
        return std::string(StateStore::kSectionSize, '\xFF');
    return std::string(reinterpret_cast<const char*>(state.flash.data()) + kSectionOffset, StateStore::kSectionSize);
}

// Little-endian half-words, DR1 first.
std::string backupBytes(const PersistentState& state)
{
    std::string bytes;
    // 0x1234 is stored as the bytes 34 12; load() puts them together again.
    for (uint16_t r : state.backup)
    {
        bytes += static_cast<char>(r & 0xFF);
        bytes += static_cast<char>(r >> 8);
    }
    return bytes;
}
} // namespace

StateStore::StateStore(std::string folder) : folder_(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (!error && !std::filesystem::is_directory(folder_, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw std::runtime_error("cannot create the state folder " + folder_ + ": " + error.message());
    lock();
}

// Closing drops the lock. The file stays: were it removed, one run could lock a new file of that
// name while another still held the old one.
StateStore::~StateStore() { ::close(lock_); }

// Called from the constructor, whose failure runs no destructor, so the failures met with the file
// open close the descriptor themselves.
void StateStore::lock()
{
    const std::string file = path(kLockFile);
    // Not truncated on opening: until the lock is won the file may hold another run's number,
    // needed for the message.
    lock_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (lock_ < 0 && errno == ELOOP)
        throw linkRefused(file);
    if (lock_ < 0)
        throw std::runtime_error("cannot open " + file + ": " + std::strerror(errno));
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0)
    {
        const int why = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(lock_, holder, sizeof holder - 1, 0);
        ::close(lock_);
        if (why != EWOULDBLOCK)
            throw std::runtime_error("cannot lock " + file + ": " + std::strerror(why));
        std::string pid(holder, n > 0 ? static_cast<std::size_t>(n) : 0);
        // Drops the line end. With nothing but newlines, or nothing at all, the search gives npos,
        // npos + 1 is 0, and the whole string goes.
        pid.erase(pid.find_last_not_of("\n") + 1);
        throw StateFolderTaken("the state folder " + folder_ + " is in use by the run of process " +
                               (pid.empty() ? std::string("(starting)") : pid));
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, or a shorter number would leave the tail of a longer one: 123 over 98765
    // would keep a stray 5 on a second line.
    if (::ftruncate(lock_, 0) != 0 || ::pwrite(lock_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    {
        const int why = errno;
        ::close(lock_);
        throw std::runtime_error("cannot write " + file + ": " + std::strerror(why));
    }
}

PersistentState StateStore::load()
{
    PersistentState state;
    state.flash.assign(Flash::kSize, 0xFF);
    // With no file, the erased section becomes the remembered bytes, so saving an unchanged fresh
    // device writes nothing.
    if (readFile(path(kFlashFile), savedSection_))
    {
        if (savedSection_.size() != kSectionSize)
            throw std::runtime_error(path(kFlashFile) + " holds " + std::to_string(savedSection_.size()) +
                                     " bytes, not the " + std::to_string(kSectionSize) + " of the flash storage");
        std::memcpy(state.flash.data() + kSectionOffset, savedSection_.data(), kSectionSize);
    }
    else
        savedSection_ = section(state);
    if (readFile(path(kBackupFile), savedBackup_))
    {
        if (savedBackup_.size() != kBackupBytes)
            throw std::runtime_error(path(kBackupFile) + " holds " + std::to_string(savedBackup_.size()) +
                                     " bytes, not the " + std::to_string(kBackupBytes) + " of the backup registers");
        // The casts through uint8_t keep a byte of 0x80 or more from being sign-extended into the
        // other half.
        for (int i = 0; i < BackupDomain::kRegisters; i++)
            state.backup[i] = static_cast<uint16_t>(static_cast<uint8_t>(savedBackup_[2 * i]) |
                                                    static_cast<uint8_t>(savedBackup_[2 * i + 1]) << 8);
    }
    else
        savedBackup_ = backupBytes(state);
    return state;
}

// Each file on its own: a full disk failing the large flash file may still leave room
// for the backup registers.
void StateStore::save(const PersistentState& state)
{
    std::string failures;
    const auto saveFile = [&](const char* file, std::string contents, std::string& saved) {
        if (contents == saved)
            return;
        try
        {
            replaceFile(folder_, path(file), contents);
            // Remembered only after the file is in place, so a failed write is still seen as a
            // difference at the next save.
            saved = std::move(contents);
        }
        catch (const StateSaveError& e)
        {
            failures += (failures.empty() ? "" : "; ") + std::string(e.what());
        }
    };
    saveFile(kFlashFile, section(state), savedSection_);
    saveFile(kBackupFile, backupBytes(state), savedBackup_);
    if (!failures.empty())
        throw StateSaveError(failures);
}
} // namespace vboard
