#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "state_store.h"

using namespace vboard;
namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kSectionOffset = StateStore::kSectionBase - Flash::kBase;

class StateStoreTest : public ::testing::Test
{
protected:
    StateStoreTest() : folder(fs::path(testing::TempDir()) / ("state-" + std::to_string(::getpid())))
    {
        fs::remove_all(folder);
    }
    ~StateStoreTest() override { fs::remove_all(folder); }

    static PersistentState deviceWithData()
    {
        PersistentState state;
        state.flash.assign(Flash::kSize, 0xFF);
        state.flash[kSectionOffset] = 0x12;                                 // first byte of the section
        state.flash[kSectionOffset + StateStore::kSectionSize - 1] = 0x34; // last byte, in the touch page
        state.flash[kSectionOffset - 1] = 0x00;                             // program code: not kept
        state.backup[0] = 0xBEEF;
        state.backup[41] = 0x0102;
        return state;
    }

    fs::path folder;
};
} // namespace

TEST_F(StateStoreTest, NewFolderIsCreatedAndHoldsAFreshDevice)
{
    StateStore store((folder / "a" / "b").string());
    EXPECT_TRUE(fs::is_directory(folder / "a" / "b"));
    const PersistentState state = store.load();
    ASSERT_EQ(state.flash.size(), Flash::kSize);
    EXPECT_TRUE(std::all_of(state.flash.begin(), state.flash.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(state.backup.begin(), state.backup.end(), [](uint16_t r) { return r == 0; }));
    // Saving what was loaded writes nothing: a run that changed nothing leaves no files.
    store.save(state);
    EXPECT_TRUE(fs::is_empty(folder / "a" / "b"));
}

TEST_F(StateStoreTest, SectionAndBackupRegistersComeBackInTheNextRun)
{
    const PersistentState saved = deviceWithData();
    StateStore(folder.string()).save(saved);
    EXPECT_EQ(fs::file_size(folder / StateStore::kFlashFile), StateStore::kSectionSize);
    EXPECT_EQ(fs::file_size(folder / StateStore::kBackupFile), 2u * BackupDomain::kRegisters);

    const PersistentState loaded = StateStore(folder.string()).load();
    EXPECT_EQ(loaded.flash[kSectionOffset], 0x12);
    EXPECT_EQ(loaded.flash[kSectionOffset + StateStore::kSectionSize - 1], 0x34);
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
        fs::remove(folder / StateStore::kFlashFile);
        fs::remove(folder / StateStore::kBackupFile);
        std::ofstream(folder / file) << "short";
        StateStore store(folder.string());
        try
        {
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
    EXPECT_THROW(StateStore((folder / "sub").string()), std::runtime_error);
    fs::remove(folder);
}
