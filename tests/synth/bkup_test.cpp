/*
 * Checks how the firmware keeps its settings in the backup registers, by comparing what its BKUP_
 * functions save and load with the registers as the simulated board holds them. Looking from both
 * sides matters, because a save and a load that shared the same mistake would still agree with
 * each other. The fixtures run the firmware's code on the test's own thread, with BKUP_Init called
 * before the registers are used through it. The last test follows an unset crystal correction
 * through to the synthesizer's output frequency.
 */
#include <cmath>
#include <functional>

#include "bkup/bkup.h"
#include "divider_resolution.h"
#include "rig.h"
#include "si5351/gen.h"
#include "stm32f10x.h"
#include "sim/storage_map.h"
#include "synth_board.h"

using namespace vboard;

class BackupSettingsTest : public DriverRigTest
{
protected:
    void SetUp() override { BKUP_Init(); }
};

TEST_F(BackupSettingsTest, CrystalCorrectionIsReadBackLimitedOrZeroWhenUnset)
{
    struct Case
    {
        uint16_t dr10;
        int corr;
    };
    // A stored value is the correction plus 32767: 32647 gives -120, and 27766 gives -5001, which
    // is limited to -5000. Both 0 and 0xFFFF count as unset and give 0 instead of a limit.
    const Case cases[] = {
        {0xFFFF, 0},    {0, 0},         {1, -5000},     {40000, 5000},  {32767, 0},     {32647, -120},
        {27767, -5000}, {27766, -5000}, {37767, 5000},  {37768, 5000},  {37766, 4999},
    };
    for (const Case& c : cases)
    {
        // Written straight to the register, so that values a save would not produce reach the load
        // as well.
        board.backup().setData(qorax_storage::kCrystalCorrection, c.dr10);
        EXPECT_EQ(BKUP_LoadXtalCorr(), c.corr) << c.dr10;
    }
}

TEST_F(BackupSettingsTest, SavesSplitIntoTheirRegistersAndLoadBack)
{
    struct Case
    {
        const char* what;
        std::function<void()> save;
        std::vector<std::pair<int, uint16_t>> registers; // DRn, contents
        std::function<uint32_t()> load;
        uint32_t loaded;
    };
    // A frequency has its low half in the lower register: 14000000 is 0x00D59F80, so DR3 gets
    // 0x9F80 and DR4 0x00D5. The correction -120 is stored as 32647, which is 0x7F87.
    const Case cases[] = {
        {"measurement", [] { BKUP_SaveFMeas(14000000); }, {{3, 0x9F80}, {4, 0x00D5}}, BKUP_LoadFMeas, 14000000},
        {"generator", [] { BKUP_SaveFGen(148000000); }, {{5, 0x4D00}, {6, 0x08D2}}, BKUP_LoadFGen, 148000000},
        {"crystal", [] { BKUP_SaveXtalCorr(-120); }, {{10, 0x7F87}}, [] { return uint32_t(BKUP_LoadXtalCorr()); },
         uint32_t(-120)},
        {"panoramic F1", [] { BKUP_SaveF1Span(14000, 1); }, {{7, 14000}, {8, 0}, {9, 1}}, BKUP_LoadPanF1, 14000},
        {"panoramic span", [] { BKUP_SaveF1Span(143000, 6); }, {{7, 0x2E98}, {8, 0x0002}, {9, 6}},
         [] { return uint32_t(BKUP_LoadSpan()); }, 6},
    };
    for (const Case& c : cases)
    {
        c.save();
        for (const auto& [n, value] : c.registers)
            EXPECT_EQ(board.backup().data(n), value) << c.what << " DR" << n;
        EXPECT_EQ(c.load(), c.loaded) << c.what;
    }
    // The neighbours of DR3 to DR10 must still be 0, so no save has spilled over.
    EXPECT_EQ(board.backup().data(1), 0);
    EXPECT_EQ(board.backup().data(2), 0);
    EXPECT_EQ(board.backup().data(11), 0);
}

TEST_F(BackupSettingsTest, LogicalIndexNamesTheDataRegisterOneAbove)
{
    for (int reg = 0; reg < 42; reg++)
    {
        // Each index writes a different value, so one left by an earlier round cannot pass for
        // this one.
        BKUP_Write16(reg, uint16_t(0x1000 + reg));
        EXPECT_EQ(board.backup().data(reg + 1), 0x1000 + reg) << reg;
        EXPECT_EQ(BKUP_Read16(reg), 0x1000 + reg) << reg;
    }
}

// Needs the quiet rig, since the refused write is itself a board fault and would fail the test
// when the rig goes.
TEST(BackupAccessTest, WriteWithoutAccessIsRefusedBkupWriteRegainsIt)
{
    Rig rig(quietDriverRig());
    Board& board = rig.board;
    BKUP_Init();
    PWR_BackupAccessCmd(DISABLE);

    BKP_WriteBackupRegister(BKP_DR3, 0x1234);
    EXPECT_EQ(board.backup().data(3), 0);
    ASSERT_EQ(board.faults().size(), 1u);
    EXPECT_NE(board.faults()[0].find("write access"), std::string::npos);

    // Index 2 is DR3, the register the refused write aimed at. The fault count staying at 1 shows
    // that access was back before the write.
    BKUP_Write16(2, 0x1234);
    EXPECT_EQ(board.backup().data(3), 0x1234);
    EXPECT_EQ(board.faults().size(), 1u);
}

// After a backup-domain reset the crystal correction register reads 0, which a save never
// writes: the synthesizer runs uncorrected.
class FreshDeviceTest : public SynthTest
{
protected:
    FreshDeviceTest() : SynthTest(Si5351a::kCrystalHz, true) {}
};

TEST_F(FreshDeviceTest, FrequenciesAreExactWithoutACrystalCorrection)
{
    // Guards the premise: decoded like any other value, 0 would be limited to -5000 Hz and shift
    // both outputs.
    ASSERT_EQ(board.backup().data(qorax_storage::kCrystalCorrection), 0);
    // One frequency on each side of 112.5 MHz, where the divider calculation changes its method.
    for (uint32_t f : {7000000u, 145000000u})
    {
        GEN_SetMeasurementFreq(f);
        const SynthOutput out = chip.output(0);
        ASSERT_TRUE(out.enabled) << f;
        EXPECT_LT(std::fabs(out.hz - f), resolution(chip, 0, f)) << f << " Hz came out as " << std::fixed << out.hz;
    }
}
