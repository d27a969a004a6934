/*
 * Runs the peripheral library's flash routines against the board's flash model and reads the cells
 * back through their real addresses. Writing needs an unlocked bank and no error flag left from an
 * earlier operation, so most tests unlock first and clear the flags before each step. Later tests
 * inject an error or a power cut at a chosen half-word, and carry the content over to a second
 * rig.
 */
#include <cstring>

#include "rig.h"
#include "stm32f10x.h"

using namespace vboard;

namespace
{
constexpr uint32_t kPage = 0x08030000;

uint32_t wordAt(uint32_t address)
{
    // Reads host memory at the firmware's own address, so a board must exist with its flash mapped
    // there.
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(uintptr_t{address}), 4);
    return v;
}

class FlashTest : public DriverRigTest
{
protected:
    FlashTest() : DriverRigTest(quietDriverRig()) {}
    FLASH_Status program(uint32_t address, uint32_t data)
    {
        // The library reports a leftover error flag as the result of the next operation, so a
        // failed case would spoil the one after it.
        FLASH_ClearFlag(FLASH_FLAG_EOP | FLASH_FLAG_PGERR | FLASH_FLAG_WRPRTERR);
        return FLASH_ProgramWord(address, data);
    }
};
} // namespace

TEST_F(FlashTest, ErasedFlashReadsAllOnesAtTheFirmwaresAddresses)
{
    EXPECT_EQ(wordAt(0x08020000), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(0x0803B7FC), 0xFFFFFFFFu);
}

TEST_F(FlashTest, ProgrammingFollowsTheHalfWordRules)
{
    struct Case
    {
        const char* what;
        uint32_t first;
        uint32_t second;
        FLASH_Status status;
        uint32_t result;
    };
    // A word is written as two half-words, low one first, and each must be erased or receive zero.
    // Going from 0x5678 to 0x5670 only clears a bit, yet it is refused, and the high half is then
    // not attempted.
    const Case cases[] = {
        {"erased word takes any value", 0xFFFFFFFF, 0x12345678, FLASH_COMPLETE, 0x12345678},
        {"reprogramming a written half-word fails and changes nothing", 0x12345678, 0x12345670, FLASH_ERROR_PG,
         0x12345678},
        {"zero is always accepted", 0x12345678, 0x00000000, FLASH_COMPLETE, 0x00000000},
        {"a marker over a written word fails", 0xFFFFFFFE, 0xFFFFFFFD, FLASH_ERROR_PG, 0xFFFFFFFE},
    };
    FLASH_UnlockBank1();
    uint32_t address = kPage;
    for (const Case& c : cases)
    {
        if (c.first != 0xFFFFFFFF)
        {
            ASSERT_EQ(program(address, c.first), FLASH_COMPLETE) << c.what;
        }
        EXPECT_EQ(program(address, c.second), c.status) << c.what;
        EXPECT_EQ(wordAt(address), c.result) << c.what;
        // Each case needs an erased word of its own, since nothing is erased in between.
        address += 4;
    }
    FLASH_LockBank1();
}

TEST_F(FlashTest, EraseRestoresTheWholePageOnly)
{
    FLASH_UnlockBank1();
    ASSERT_EQ(program(kPage, 0), FLASH_COMPLETE);
    // Pages are 0x800 bytes, so this is the last word of the page and the next write is the first
    // word of its neighbour.
    ASSERT_EQ(program(kPage + 0x7FC, 0x11111111), FLASH_COMPLETE);
    ASSERT_EQ(program(kPage + 0x800, 0x22222222), FLASH_COMPLETE);
    const Picos before = board.now();
    FLASH_ClearFlag(FLASH_FLAG_EOP | FLASH_FLAG_PGERR | FLASH_FLAG_WRPRTERR);
    // An address inside the page, even an unaligned one, selects the whole page.
    EXPECT_EQ(FLASH_ErasePage(kPage + 0x123), FLASH_COMPLETE);
    EXPECT_GE(board.now() - before, Flash::kEraseTime);
    EXPECT_EQ(wordAt(kPage), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(kPage + 0x7FC), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(kPage + 0x800), 0x22222222u);
    FLASH_LockBank1();
}

TEST_F(FlashTest, LockedFlashRefuses)
{
    EXPECT_EQ(FLASH_ProgramWord(kPage, 0x1234), FLASH_ERROR_PG);
    EXPECT_EQ(wordAt(kPage), 0xFFFFFFFFu);
    // Without this the erase could fail on the flag left by the refused write instead of on the
    // lock.
    FLASH_ClearFlag(FLASH_FLAG_EOP | FLASH_FLAG_PGERR | FLASH_FLAG_WRPRTERR);
    EXPECT_NE(FLASH_ErasePage(kPage), FLASH_COMPLETE);
    EXPECT_FALSE(board.faults().empty());

    FLASH_UnlockBank1();
    FLASH_LockBank1();
    FLASH_ClearFlag(FLASH_FLAG_EOP | FLASH_FLAG_PGERR | FLASH_FLAG_WRPRTERR);
    EXPECT_NE(FLASH_ProgramWord(kPage, 0x1234), FLASH_COMPLETE) << "locking again must take effect";
}

TEST_F(FlashTest, AnUnclearedErrorFlagFailsTheNextOperation)
{
    FLASH_UnlockBank1();
    ASSERT_EQ(program(kPage, 1), FLASH_COMPLETE);
    ASSERT_EQ(program(kPage, 2), FLASH_ERROR_PG);
    // Calls the library directly, because the fixture's helper would clear the flag under test.
    // The target word is erased, so only the old error can make this fail.
    EXPECT_EQ(FLASH_ProgramWord(kPage + 4, 3), FLASH_ERROR_PG);
    EXPECT_EQ(wordAt(kPage + 4), 0xFFFFFFFFu);
    FLASH_LockBank1();
}

TEST_F(FlashTest, InjectedFaults)
{
    FLASH_UnlockBank1();
    // The count is in half-words from here on: the first word uses up two, and the third is the
    // low half of the next word.
    board.flash().injectFault(FlashOp::Program, 3, FlashFault::Error);
    EXPECT_EQ(program(kPage, 0xAAAA5555), FLASH_COMPLETE) << "halves one and two";
    EXPECT_EQ(program(kPage + 4, 0x12345678), FLASH_ERROR_PG) << "third half-word fails";
    EXPECT_EQ(wordAt(kPage + 4), 0xFFFFFFFFu);

    board.flash().injectFault(FlashOp::Program, 1, FlashFault::PowerCut);
    EXPECT_THROW(program(kPage + 8, 0), PowerOff);
    const uint32_t cut = wordAt(kPage + 8);
    EXPECT_NE(cut, 0u) << "a cut cell is not fully programmed";
    EXPECT_NE(cut, 0xFFFFFFFFu) << "nor untouched";
}

TEST(FlashPowerCycleTest, ContentSurvivesAndTheBankComesBackLocked)
{
    PersistentState state;
    {
        Rig rig{driverRig()};
        FLASH_UnlockBank1();
        ASSERT_EQ(FLASH_ProgramWord(kPage, 0xCAFEF00D), FLASH_COMPLETE);
        // The state is taken while the first rig exists, and that rig is gone before the next
        // starts. The bank is left unlocked, so the lock seen later comes from the power-up.
        state = rig.board.persistentState();
    }
    Rig next(driverRig(state));
    EXPECT_EQ(wordAt(kPage), 0xCAFEF00Du);
    EXPECT_TRUE(next.board.flash().locked());
}
