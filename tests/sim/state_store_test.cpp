/*
 * Runs StateStore on real folders and checks what survives from one run to the next: a section of
 * the flash image and the backup registers, each in a file of its own. A run is a store that is
 * built on a folder, loads or saves, and is destroyed, which frees the folder for the next. The
 * other tests cover refusals (files of the wrong size, folders in use, symbolic links) and saves
 * that fail halfway under a lowered file-size limit.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/state_store.h"

using namespace vboard;
namespace fs = std::filesystem;

namespace
{
// Where the section starts in PersistentState::flash, which is indexed from Flash::kBase and not
// by device address.
constexpr uint32_t kSectionOffset = StateStore::kSectionBase - Flash::kBase;

class StateStoreTest : public ::testing::Test
{
protected:
    // The process id keeps test processes that run side by side apart. The folder is only cleared,
    // not created: that is left to the store or to the test.
    StateStoreTest() : folder(fs::path(testing::TempDir()) / ("state-" + std::to_string(::getpid())))
    {
        fs::remove_all(folder);
    }
    ~StateStoreTest() override { fs::remove_all(folder); }

    static PersistentState deviceWithData()
    {
        PersistentState state;
        // 0xFF is what erased flash reads as, and what a fresh device is expected to hold. The
        // marks below sit on both ends of the section and just before it, so a range that is off
        // by one shows up.
        state.flash.assign(Flash::kSize, 0xFF);
        state.flash[kSectionOffset] = 0x12;                                 // first byte of the section
        state.flash[kSectionOffset + StateStore::kSectionSize - 1] = 0x34; // last byte, in the touch page
        state.flash[kSectionOffset - 1] = 0x00;                             // program code: not kept
        state.backup[0] = 0xBEEF;
        // The last register: the file has 84 bytes at two bytes each, which makes 42, numbered 0
        // to 41.
        state.backup[41] = 0x0102;
        return state;
    }

    fs::path folder;
};
std::string contents(const fs::path& file)
{
    // A file that can't be opened gives an empty string, just as an empty file does.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(StateStoreTest, NewFolderIsCreatedAndHoldsAFreshDevice)
{
    StateStore store((folder / "a" / "b").string());
    EXPECT_TRUE(fs::is_directory(folder / "a" / "b"));
    const PersistentState state = store.load();
    // Checked first because all_of is true for an empty vector.
    ASSERT_EQ(state.flash.size(), Flash::kSize);
    EXPECT_TRUE(std::all_of(state.flash.begin(), state.flash.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(state.backup.begin(), state.backup.end(), [](uint16_t r) { return r == 0; }));
    // Saving what was loaded writes nothing: a run that changed nothing leaves no state files.
    store.save(state);
    EXPECT_FALSE(fs::exists(folder / "a" / "b" / StateStore::kFlashFile));
    EXPECT_FALSE(fs::exists(folder / "a" / "b" / StateStore::kBackupFile));
}

TEST_F(StateStoreTest, SectionAndBackupRegistersComeBackInTheNextRun)
{
    const PersistentState saved = deviceWithData();
    // The temporary store is gone at the end of the statement, and its hold on the folder with it.
    // Kept in a variable, it would make the store built for loading below fail.
    StateStore(folder.string()).save(saved);
    EXPECT_EQ(fs::file_size(folder / StateStore::kFlashFile), StateStore::kSectionSize);
    EXPECT_EQ(fs::file_size(folder / StateStore::kBackupFile), 2u * BackupDomain::kRegisters);

    const PersistentState loaded = StateStore(folder.string()).load();
    EXPECT_EQ(loaded.flash[kSectionOffset], 0x12);
    EXPECT_EQ(loaded.flash[kSectionOffset + StateStore::kSectionSize - 1], 0x34);
    // The byte before the section was saved as 0x00 but is not stored, so it comes back as erased
    // flash.
    EXPECT_EQ(loaded.flash[kSectionOffset - 1], 0xFF);
    EXPECT_EQ(loaded.backup, saved.backup);
    std::ifstream backup(folder / StateStore::kBackupFile, std::ios::binary);
    EXPECT_EQ(backup.get(), 0xEF) << "little-endian, DR1 first";
    EXPECT_EQ(backup.get(), 0xBE);
}

TEST_F(StateStoreTest, OnlyTheChangedFileIsRewritten)
{
    StateStore store(folder.string());
    PersistentState state = store.load();
    // Only a register differs from what load() returned, so save() has no reason to write the
    // flash section.
    state.backup[3] = 7;
    store.save(state);
    EXPECT_TRUE(fs::exists(folder / StateStore::kBackupFile));
    EXPECT_FALSE(fs::exists(folder / StateStore::kFlashFile));
}

TEST_F(StateStoreTest, FileOfTheWrongSizeIsNamed)
{
    fs::create_directories(folder);
    for (const char* file : {StateStore::kFlashFile, StateStore::kBackupFile})
    {
        // Both files are removed each time round, so the one written in the previous round can't
        // be the cause of the error.
        fs::remove(folder / StateStore::kFlashFile);
        fs::remove(folder / StateStore::kBackupFile);
        std::ofstream(folder / file) << "short";
        StateStore store(folder.string());
        try
        {
            // The constructor does not look at the sizes; the error comes from load().
            store.load();
            ADD_FAILURE() << file << " accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find((folder / file).string() + " holds 5 bytes"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(StateStoreTest, FolderThatIsAFileIsRefused)
{
    std::ofstream(folder.string()) << "x";
    EXPECT_THROW(StateStore(folder.string()), std::runtime_error);
    // Here the file stands where a parent folder would have to be, so the folder can't be created.
    EXPECT_THROW(StateStore((folder / "sub").string()), std::runtime_error);
    fs::remove(folder);
}

TEST_F(StateStoreTest, AFolderBelongsToOneRunAtATime)
{
    {
        StateStore first(folder.string());
        try
        {
            // Both stores live in the same process, so the lock must also hold between two stores
            // of one process. The message names the holder, which here is this process itself.
            StateStore second(folder.string());
            ADD_FAILURE() << "a second store on the folder was taken";
        }
        catch (const StateFolderTaken& e)
        {
            const std::string why = e.what();
            EXPECT_NE(why.find(folder.string()), std::string::npos) << why;
            EXPECT_NE(why.find("process " + std::to_string(::getpid())), std::string::npos) << why;
        }
    }
    EXPECT_NO_THROW(StateStore(folder.string())) << "the lock ends with its store";
}

TEST_F(StateStoreTest, NoLinkInTheFolderIsFollowed)
{
    // Lies beside the folder, not in it, so the fixture does not remove it and the test has to.
    const fs::path victim = folder.parent_path() / ("victim-" + std::to_string(::getpid()));
    struct Case
    {
        const char* file;
        bool dangling;
        bool onLock; // refused when the store takes the folder, not when it loads
    };
    const Case cases[] = {
        {StateStore::kFlashFile, true, false},  {StateStore::kFlashFile, false, false},
        {StateStore::kBackupFile, true, false}, {StateStore::kBackupFile, false, false},
        {StateStore::kLockFile, true, true},    {StateStore::kLockFile, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.dangling ? " to nothing" : " to a file"));
        fs::remove_all(folder);
        fs::remove(victim);
        fs::create_directories(folder);
        if (!c.dangling)
            std::ofstream(victim) << "not the device's";
        fs::create_symlink(victim, folder / c.file);
        try
        {
            StateStore store(folder.string());
            // Reached only if the constructor succeeded, which it must not do when the lock file
            // is a link. For the other two files it does, and load() is the one to refuse.
            EXPECT_FALSE(c.onLock) << "the lock was taken through the link";
            store.load();
            ADD_FAILURE() << "the link was read";
        }
        catch (const StateFolderTaken& e)
        {
            // A link in place of the lock file must not be reported as a folder in use.
            ADD_FAILURE() << e.what();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find((folder / c.file).string() + " is a symbolic link"), std::string::npos)
                << e.what();
        }
        // exists() follows links, but victim is the target's own path, so this tells whether the
        // refused access created it.
        EXPECT_EQ(fs::exists(victim), !c.dangling) << "a dangling link's target was created";
        if (!c.dangling)
        {
            EXPECT_EQ(contents(victim), "not the device's");
        }
        EXPECT_TRUE(fs::is_symlink(folder / c.file));
    }
    fs::remove(victim);
}

TEST_F(StateStoreTest, ALeftoverLinkInPlaceOfTheNewFileIsNotWrittenThrough)
{
    const fs::path victim = folder.parent_path() / ("victim-" + std::to_string(::getpid()));
    std::ofstream(victim) << "not the device's";
    {
        StateStore store(folder.string());
        store.load();
        // The link is placed at the name save() uses for the new contents, after the store has
        // taken the folder and loaded. Unlike a link at the final name it is no reason to refuse:
        // the save must succeed and leave the link's target alone.
        fs::create_symlink(victim, folder / (std::string(StateStore::kFlashFile) + ".new"));
        store.save(deviceWithData());
    }
    EXPECT_EQ(contents(victim), "not the device's");
    EXPECT_EQ(contents(folder / StateStore::kFlashFile).size(), StateStore::kSectionSize);
    fs::remove(victim);
}

// A file-size limit below the flash file's size fails its write as a full disk would.
class FileSizeLimit
{
public:
    // Ignoring SIGXFSZ is what turns the limit into a write error, EFBIG; by default the signal
    // ends the process. Only the soft limit is lowered, so it can be raised again without
    // privileges. Both settings apply to the whole process, so an object should live no longer
    // than the save it is meant to disturb.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(StateStoreTest, AFailedSaveKeepsTheOldFileAndTheNextSaveTriesAgain)
{
    StateStore store(folder.string());
    PersistentState state = deviceWithData();
    store.save(state);
    const std::string old = contents(folder / StateStore::kFlashFile);
    state.flash[kSectionOffset + 1] = 0x56;
    {
        // Half the section fits, so the write fails after it has begun.
        FileSizeLimit limit(StateStore::kSectionSize / 2);
        try
        {
            store.save(state);
            ADD_FAILURE() << "saved beyond the limit";
        }
        catch (const StateSaveError& e)
        {
            const std::string why = e.what();
            EXPECT_NE(why.find((folder / StateStore::kFlashFile).string()), std::string::npos) << why;
            EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
        }
    }
    EXPECT_EQ(contents(folder / StateStore::kFlashFile), old);
    // The half-written new file must be cleared away too.
    EXPECT_FALSE(fs::exists(folder / (std::string(StateStore::kFlashFile) + ".new")));
    // The same state again: had the failed save been remembered as done, nothing would be written
    // now and byte 1 would still be 0xFF.
    store.save(state);
    EXPECT_EQ(static_cast<uint8_t>(contents(folder / StateStore::kFlashFile)[1]), 0x56);
}

TEST_F(StateStoreTest, AFlashFileThatDoesNotFitStillLeavesTheBackupRegistersSaved)
{
    StateStore store(folder.string());
    // Makes the fresh device the state to compare with, so the flash section and the registers
    // both count as changed.
    store.load();
    const PersistentState state = deviceWithData();
    {
        // Room for the 84-byte register file, not for the flash section.
        FileSizeLimit limit(4096);
        try
        {
            store.save(state);
            ADD_FAILURE() << "the flash file was saved beyond the limit";
        }
        catch (const StateSaveError& e)
        {
            const std::string why = e.what();
            EXPECT_NE(why.find((folder / StateStore::kFlashFile).string()), std::string::npos) << why;
            // The message names only the file that failed, as the registers were saved in the same
            // call.
            EXPECT_EQ(why.find(StateStore::kBackupFile), std::string::npos) << why;
        }
    }
    EXPECT_FALSE(fs::exists(folder / StateStore::kFlashFile));
    const std::string backup = contents(folder / StateStore::kBackupFile);
    ASSERT_EQ(backup.size(), 2u * BackupDomain::kRegisters);
    EXPECT_EQ(static_cast<uint8_t>(backup[0]), 0xEF);
    store.save(state);
    // With the limit gone, a second save of the same state writes the flash file that is still
    // missing.
    EXPECT_EQ(contents(folder / StateStore::kFlashFile).size(), StateStore::kSectionSize);
}
