// The calibration store: its flash layout, the frequency grid, the file selection, and
// the clearing and record writing that go through the flash programming pattern.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "calibration_writer.h"
#include "rig.h"

using namespace vboard;

namespace
{
// Exercises the calibration store from its index arithmetic up to its flash writes. Grid and
// selection tests need only the firmware calls, while the erase and record tests also read the
// simulated cells directly and count flash operations. Failures are injected at a chosen operation
// to show how much was changed before the firmware stopped. The lock state matters throughout: a
// successful record write leaves the bank open for its caller to lock, whereas a failed one locks
// it, as does clearing a file either way.
constexpr uint32_t kPage = 2048;

// The step through uintptr_t is needed where host pointers are wider than 32 bits, as a direct
// cast to uint32_t would not compile there.
uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Copying the bytes reads the cells whatever type the firmware declares there, without breaking
// aliasing rules.
uint32_t wordAt(uint32_t a)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(uintptr_t{a}), sizeof v);
    return v;
}

// Where the areas sit is the storage map's test; here what one record takes.
TEST(CalibrationRecords, HaveTheirSizes)
{
    // Three complex terms take 24 bytes and the two state words 8, which puts state at offset 24.
    // A file's 16 pages of 2048 bytes hold 1024 such records, more than the grid uses.
    EXPECT_EQ(sizeof(S_OSLDATA), 32u);
    EXPECT_EQ(sizeof(S_OSLTEMP), 32u);
    EXPECT_EQ(sizeof(OSL_ERRCORR), 8u);
}

TEST(FrequencyGrid, FrequencyOfIndex)
{
    // Zero means no such point. The upper band continues the index without a gap: 549 is 100000 +
    // 549 * 100000 = 55 MHz and 550 is 143 MHz. 1024 is the first index past a file's space.
    const std::pair<int, uint32_t> cases[] = {
        {-1, 0},           {0, 100000},       {1, 200000},       {549, 55000000},
        {550, 143000000},  {551, 143100000},  {600, 148000000},  {601, 0},
        {INT_MIN, 0},      {1024, 0},
    };
    for (const auto& [idx, hz] : cases)
        EXPECT_EQ(GetCalFreqByIdx(idx), hz) << "index " << idx;
}

TEST(FrequencyGrid, IndexOfFrequencyIsTheNearestPoint)
{
    // Halfway rounds up, so 7049999 Hz gives 69 and 7050000 Hz gives 70. Rounding never reaches in
    // from outside a band: 99999 Hz is 1 Hz from index 0 and still gives -1.
    const std::pair<uint32_t, int> cases[] = {
        {0, -1},           {99999, -1},       {100000, 0},       {149999, 0},      {150000, 1},
        {7000000, 69},     {7049999, 69},     {7050000, 70},     {55000000, 549},  {55000001, -1},
        {142999999, -1},   {143000000, 550},  {143049999, 550},  {143050000, 551}, {147960000, 600},
        {148000000, 600},  {148000001, -1},   {0xFFFFFFFF, -1},
    };
    for (const auto& [hz, idx] : cases)
        EXPECT_EQ(GetIndexForFreq(hz), idx) << hz << " Hz";
}

TEST(FrequencyGrid, EveryPointMapsBackToItsIndex)
{
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        ASSERT_EQ(GetIndexForFreq(GetCalFreqByIdx(idx)), idx);
}

using FileSelection = DriverRigTest;

TEST_F(FileSelection, StartsAtNoneAndRejectsEveryIndexOutsideTheThreeFiles)
{
    EXPECT_EQ(OSL_GetSelected(), -1);
    for (int index : {3, -1, -5, INT_MIN, INT_MAX})
    {
        // A valid file is selected first, so that -1 afterwards proves the bad index cleared the
        // selection and was not merely ignored.
        OSL_Select(1);
        OSL_Select(index);
        EXPECT_EQ(OSL_GetSelected(), -1) << index;
    }
}

TEST_F(FileSelection, StepsThroughTheFilesAndBackToNone)
{
    std::vector<int> visited;
    for (int i = 0; i < 4; i++)
    {
        // The fourth step asks for index 3, which is out of range and so ends the cycle at none.
        OSL_Select(OSL_GetSelected() + 1);
        visited.push_back(OSL_GetSelected());
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, -1}));
}

using NeverWrittenStorage = DriverRigTest;

TEST_F(NeverWrittenStorage, HasNoValidFileAndOnlyNaNCorrections)
{
    for (uint32_t file : oslFile)
        EXPECT_EQ(reinterpret_cast<const S_OSLDATA*>(uintptr_t{file})->state, 0xFFFFFFFFu);
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        // Erased cells are all ones, which as a float is not a number. The ADC lookup relies on
        // this to recognise an entry never written.
        ASSERT_TRUE(std::isnan(errCorr[idx].mag0));
        ASSERT_TRUE(std::isnan(errCorr[idx].phase0));
    }
}

class CleanOSL : public DriverRigTest
{
protected:
    // A marker word in every page of the ADC table and of the three files.
    void SetUp() override
    {
        // Each marker is its page's own address, so a page holding another page's data would not
        // pass as marked. The touch page is the end of the range and gets no marker.
        for (uint32_t a = address(s_errCorr); a < address(s_TOUCH_cal); a += kPage)
            ASSERT_TRUE(programWord(a + 4, a));
    }
    bool marked(uint32_t page) const { return wordAt(page + 4) == page; }
    // Reads all 512 words, since a missing marker alone would not prove that the whole page was
    // erased.
    bool erased(uint32_t page) const
    {
        for (uint32_t a = page; a < page + kPage; a += 4)
            if (wordAt(a) != 0xFFFFFFFF)
                return false;
        return true;
    }
};

TEST_F(CleanOSL, WithNoFileSelectedFailsWithoutErasing)
{
    const unsigned erases = board.flash().erases();
    EXPECT_EQ(OSL_CleanOSL(), 0);
    EXPECT_EQ(board.flash().erases(), erases);
}

TEST_F(CleanOSL, ErasesTheSixteenPagesOfTheSelectedFileOnly)
{
    OSL_Select(1);
    EXPECT_EQ(OSL_CleanOSL(), 1);
    for (uint32_t a = address(s_errCorr); a < address(s_TOUCH_cal); a += kPage)
    {
        // The range is half open: 16 * 2048 = 32768 bytes from the file's start, with the next
        // page already outside.
        const bool inFileB = a >= oslFile[1] && a < oslFile[1] + 16 * kPage;
        EXPECT_EQ(inFileB ? erased(a) : marked(a), true) << std::hex << a;
    }
    EXPECT_TRUE(board.flash().locked());
}

TEST_F(CleanOSL, StopsAtAFailedEraseAndLocks)
{
    OSL_Select(0);
    // The third erase is that of page 2, so pages 0 and 1 are gone while the failing page and
    // those after it keep their markers.
    board.flash().injectFault(FlashOp::Erase, 3, FlashFault::Error);
    EXPECT_EQ(OSL_CleanOSL(), 0);
    EXPECT_TRUE(erased(oslFile[0]));
    EXPECT_TRUE(erased(oslFile[0] + kPage));
    for (int page = 2; page < 16; page++)
        EXPECT_TRUE(marked(oslFile[0] + page * kPage)) << "page " << page;
    EXPECT_TRUE(board.flash().locked());
}

using StoreToFlash = DriverRigTest;

TEST_F(StoreToFlash, ProgramsTheThreeTermsInFieldOrderAndLeavesTheBankOpen)
{
    // The state words hold values other than all ones, so that writing them by mistake would show
    // in the checks below.
    S_OSLDATA record = {{1.5f, -2.5f}, {0.25f, 0.125f}, {-1.0f, 3.0f}, 0x12345678u, 0x9ABCDEF0u};
    const uint32_t slot = oslFile[2] + 32 * 7;
    const unsigned programs = board.flash().programs();
    EXPECT_EQ(record.StoreToFlash(slot), 1);
    // The open bank lets a caller store further records without unlocking again, but makes locking
    // the caller's duty.
    EXPECT_FALSE(board.flash().locked());
    FLASH_LockBank1();

    EXPECT_EQ(board.flash().programs() - programs, 12u) << "six words, two half-words each";
    const S_OSLDATA& stored = oslData2[7];
    const float expected[6] = {1.5f, -2.5f, 0.25f, 0.125f, -1.0f, 3.0f};
    const float got[6] = {stored.e00.re, stored.e00.im, stored.e11.re, stored.e11.im, stored.de.re, stored.de.im};
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(got[j], expected[j]) << "word " << j;
    // The state must stay erased here, because it can be programmed later only from that
    // condition.
    EXPECT_EQ(stored.state, 0xFFFFFFFFu);
    EXPECT_EQ(stored.state2, 0xFFFFFFFFu);
}

TEST_F(StoreToFlash, FailsOnAProgrammedSlotAndLocks)
{
    S_OSLDATA record = {{1.5f, -2.5f}, {0.25f, 0.125f}, {-1.0f, 3.0f}, 0, 0};
    const uint32_t slot = oslFile[0];
    ASSERT_EQ(record.StoreToFlash(slot), 1);
    // Only the first word differs, so the old 1.5 read back below shows that the refused write
    // changed nothing.
    record.e00.re = 7.0f;
    EXPECT_EQ(record.StoreToFlash(slot), 0);
    EXPECT_TRUE(board.flash().locked());
    EXPECT_EQ(oslData0[0].e00.re, 1.5f);
}

TEST_F(StoreToFlash, StopsAtTheFirstFailingWordAndLocks)
{
    S_OSLDATA record = {{1.5f, -2.5f}, {0.25f, 0.125f}, {-1.0f, 3.0f}, 0, 0};
    const float fields[6] = {1.5f, -2.5f, 0.25f, 0.125f, -1.0f, 3.0f};
    // Each failure leaves its error flag set: the next store must clear it to get anywhere.
    for (int failing : {0, 2, 5})
    {
        // Slots 10, 12 and 15 keep the rounds apart, as a failed store leaves its earlier words
        // programmed.
        const uint32_t slot = oslFile[1] + 32 * (10 + failing);
        // Counted from the injection, word n starts at half-word 2n + 1: word 2 fails at the 5th
        // programming and word 5 at the 11th.
        board.flash().injectFault(FlashOp::Program, 2 * failing + 1, FlashFault::Error);
        EXPECT_EQ(record.StoreToFlash(slot), 0) << "word " << failing;
        EXPECT_TRUE(board.flash().locked()) << "word " << failing;
        for (int j = 0; j < 6; j++)
        {
            uint32_t bits;
            std::memcpy(&bits, &fields[j], sizeof bits);
            // The fault hits the first half of its word, so that word still reads fully erased,
            // like those after it.
            EXPECT_EQ(wordAt(slot + 4 * j), j < failing ? bits : 0xFFFFFFFFu) << "word " << failing << ", " << j;
        }
    }
    // A last store without a fault shows that the error flag of the final round is cleared too.
    EXPECT_EQ(record.StoreToFlash(oslFile[1]), 1);
    FLASH_LockBank1();
}
} // namespace
