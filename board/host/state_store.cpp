#include "state_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vboard
{
namespace
{
static_assert(StateStore::kSectionBase + StateStore::kSectionSize <= Flash::kBase + Flash::kSize, "inside the array");
constexpr uint32_t kSectionOffset = StateStore::kSectionBase - Flash::kBase;
constexpr std::size_t kBackupBytes = 2 * BackupDomain::kRegisters;

// The whole file, or nothing when it does not exist.
bool readFile(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        if (errno == ENOENT)
            return false;
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void replaceFile(const std::string& path, const std::string& contents)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.flush();
        if (!out)
            throw StateSaveError("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw StateSaveError("cannot replace " + path + ": " + std::strerror(errno));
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
}

PersistentState StateStore::load()
{
    PersistentState state;
    state.flash.assign(Flash::kSize, 0xFF);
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
        for (int i = 0; i < BackupDomain::kRegisters; i++)
            state.backup[i] = static_cast<uint16_t>(static_cast<uint8_t>(savedBackup_[2 * i]) |
                                                    static_cast<uint8_t>(savedBackup_[2 * i + 1]) << 8);
    }
    else
        savedBackup_ = backupBytes(state);
    return state;
}

void StateStore::save(const PersistentState& state)
{
    std::string flash = section(state);
    if (flash != savedSection_)
    {
        replaceFile(path(kFlashFile), flash);
        savedSection_ = std::move(flash);
    }
    std::string backup = backupBytes(state);
    if (backup != savedBackup_)
    {
        replaceFile(path(kBackupFile), backup);
        savedBackup_ = std::move(backup);
    }
}
} // namespace vboard
