/*
 * Keeps small settings in the STM32 backup data registers as 16- and 32-bit values. Reads and
 * writes of registers go through BKUP_Read16 and BKUP_Write16, which turn a logical index into a
 * register address. A 32-bit value takes two neighbouring indices, low half first. BKUP_Init comes
 * before the rest, since it clocks the backup interface.
 */
#include "bkup.h"

#include "stm32f10x.h"

// Logical index i names data register DR(i + 1).
static const uint16_t BKUP_Reg[42] = {
    BKP_DR1, BKP_DR2, BKP_DR3, BKP_DR4, BKP_DR5, BKP_DR6, BKP_DR7, BKP_DR8,
    BKP_DR9, BKP_DR10, BKP_DR11, BKP_DR12, BKP_DR13, BKP_DR14, BKP_DR15, BKP_DR16,
    BKP_DR17, BKP_DR18, BKP_DR19, BKP_DR20, BKP_DR21, BKP_DR22, BKP_DR23, BKP_DR24,
    BKP_DR25, BKP_DR26, BKP_DR27, BKP_DR28, BKP_DR29, BKP_DR30, BKP_DR31, BKP_DR32,
    BKP_DR33, BKP_DR34, BKP_DR35, BKP_DR36, BKP_DR37, BKP_DR38, BKP_DR39, BKP_DR40,
    BKP_DR41, BKP_DR42,
};

// The 32-bit entries also occupy the next index (6 covers 6 and 7), so a new entry must not use 3,
// 5 or 7.
enum
{
    REG_FMEAS = 2,
    REG_FGEN = 4,
    REG_PANF1 = 6,
    REG_SPAN = 8,
    REG_XTALCORR = 9,
};

static const uint16_t XTALCORR_UNSET = 0xFFFF;
// What a backup-domain reset leaves; a save never writes it (it stores 27767..37767).
static const uint16_t XTALCORR_NEVER_SET = 0;
static const int XTALCORR_OFFSET = 32767;
static const int XTALCORR_LIMIT = 5000;

void BKUP_Init(void)
{
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_PWR | RCC_APB1Periph_BKP, ENABLE);
    PWR_BackupAccessCmd(ENABLE);
}

// reg must lie in 0..41, the rows of BKUP_Reg.
void BKUP_Write16(int reg, uint16_t data)
{
    PWR_BackupAccessCmd(ENABLE);
    BKP_WriteBackupRegister(BKUP_Reg[reg], data);
}

uint16_t BKUP_Read16(int reg) { return BKP_ReadBackupRegister(BKUP_Reg[reg]); }

static uint32_t Load32(int reg) { return (uint32_t)BKUP_Read16(reg) | ((uint32_t)BKUP_Read16(reg + 1) << 16); }

static void Save32(int reg, uint32_t value)
{
    BKUP_Write16(reg, (uint16_t)(value & 0xFFFF));
    BKUP_Write16(reg + 1, (uint16_t)(value >> 16));
}

uint32_t BKUP_LoadFMeas(void) { return Load32(REG_FMEAS); }
void BKUP_SaveFMeas(uint32_t fMeas) { Save32(REG_FMEAS, fMeas); }
uint32_t BKUP_LoadFGen(void) { return Load32(REG_FGEN); }
void BKUP_SaveFGen(uint32_t fGen) { Save32(REG_FGEN, fGen); }
uint32_t BKUP_LoadPanF1(void) { return Load32(REG_PANF1); }
uint16_t BKUP_LoadSpan(void) { return BKUP_Read16(REG_SPAN); }

void BKUP_SaveF1Span(uint32_t f1, int span)
{
    Save32(REG_PANF1, f1);
    BKUP_Write16(REG_SPAN, (uint16_t)span);
}

int BKUP_LoadXtalCorr(void)
{
    const uint16_t raw = BKUP_Read16(REG_XTALCORR);
    if (raw == XTALCORR_UNSET || raw == XTALCORR_NEVER_SET)
        return 0;
    // A raw 32867 gives +100; a raw 40000 gives 7233, which the limits below cut to 5000.
    int corr = (int)raw - XTALCORR_OFFSET;
    if (corr < -XTALCORR_LIMIT)
        corr = -XTALCORR_LIMIT;
    else if (corr > XTALCORR_LIMIT)
        corr = XTALCORR_LIMIT;
    return corr;
}

// The offset lets a negative correction fit the unsigned register: -100 is stored as 32667.
void BKUP_SaveXtalCorr(int corr) { BKUP_Write16(REG_XTALCORR, (uint16_t)(corr + XTALCORR_OFFSET)); }
