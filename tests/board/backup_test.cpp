/*
 * Drives the backup registers through the peripheral library and compares the result with the
 * board's model, covering the two conditions on access: clock enables and backup write permission.
 */
#include "firmware_board.h"
#include "stm32f10x.h"

using namespace vboard;

// The backup domain's model alone, as the peripheral library meets it.
using BackupTest = QuietFirmwareBoardTest;

TEST_F(BackupTest, WritesNeedClocksAndBackupAccess)
{
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_PWR | RCC_APB1Periph_BKP, ENABLE);
    BKP_WriteBackupRegister(BKP_DR3, 0x1234);
    EXPECT_EQ(board.backup().data(3), 0u) << "refused without DBP";
    EXPECT_EQ(board.takeFaults().size(), 1u);

    PWR_BackupAccessCmd(ENABLE);
    BKP_WriteBackupRegister(BKP_DR3, 0x1234);
    BKP_WriteBackupRegister(BKP_DR42, 0xBEEF);
    EXPECT_EQ(board.backup().data(3), 0x1234u);
    EXPECT_EQ(board.backup().data(42), 0xBEEFu);
    EXPECT_EQ(BKP_ReadBackupRegister(BKP_DR42), 0xBEEFu);
}

TEST_F(BackupTest, WithoutItsClockTheBlockReadsZeroAndReportsIt)
{
    // Setting the value directly in the model bypasses the bus, so the zero read below comes from
    // the missing clock and not from missing data.
    board.backup().setData(5, 77);
    EXPECT_EQ(BKP_ReadBackupRegister(BKP_DR5), 0u);
    EXPECT_FALSE(board.takeFaults().empty());
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_BKP, ENABLE);
    EXPECT_EQ(BKP_ReadBackupRegister(BKP_DR5), 77u);
}
