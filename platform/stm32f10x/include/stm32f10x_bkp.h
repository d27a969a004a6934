#ifndef STM32F10X_BKP_H_
#define STM32F10X_BKP_H_

// Register address constants are offsets from the backup block: DR1..DR10 at 4 * n,
// DR11..DR42 from 0x40.
#define BKP_DR1 ((uint16_t)0x0004)
#define BKP_DR2 ((uint16_t)0x0008)
#define BKP_DR3 ((uint16_t)0x000C)
#define BKP_DR4 ((uint16_t)0x0010)
#define BKP_DR5 ((uint16_t)0x0014)
#define BKP_DR6 ((uint16_t)0x0018)
#define BKP_DR7 ((uint16_t)0x001C)
#define BKP_DR8 ((uint16_t)0x0020)
#define BKP_DR9 ((uint16_t)0x0024)
#define BKP_DR10 ((uint16_t)0x0028)
#define BKP_DR11 ((uint16_t)0x0040)
#define BKP_DR42 ((uint16_t)0x00BC)

void BKP_WriteBackupRegister(uint16_t reg, uint16_t data);
uint16_t BKP_ReadBackupRegister(uint16_t reg);

#endif
