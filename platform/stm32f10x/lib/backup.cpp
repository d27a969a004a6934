#include "stm32f10x.h"

// The backup-domain write enable, reached through its bit-band alias as the chip allows.
static const uint32_t PWR_CR_DBP_BITBAND = 0x420E0020;

void PWR_BackupAccessCmd(FunctionalState state) { MMIO32(PWR_CR_DBP_BITBAND) = (uint32_t)state; }

void BKP_WriteBackupRegister(uint16_t reg, uint16_t data) { MMIO32(BKP_BASE + reg) = data; }

uint16_t BKP_ReadBackupRegister(uint16_t reg) { return (uint16_t)MMIO32(BKP_BASE + reg); }
