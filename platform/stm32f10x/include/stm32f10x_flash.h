/*
 * Flash programming interface, used in the order unlock, clear old error flags, erase, program,
 * lock.
 */
#ifndef STM32F10X_FLASH_H_
#define STM32F10X_FLASH_H_

/* No value is 0, so compare the result with FLASH_COMPLETE instead of testing it for truth. */
typedef enum
{
    FLASH_BUSY = 1,
    FLASH_ERROR_PG,
    FLASH_ERROR_WRP,
    FLASH_COMPLETE,
    FLASH_TIMEOUT
} FLASH_Status;

#define FLASH_FLAG_BSY ((uint32_t)0x00000001)
#define FLASH_FLAG_PGERR ((uint32_t)0x00000004)
#define FLASH_FLAG_WRPRTERR ((uint32_t)0x00000010)
#define FLASH_FLAG_EOP ((uint32_t)0x00000020)

#define FLASH_Latency_2 ((uint32_t)0x00000002)
#define FLASH_PrefetchBuffer_Enable ((uint32_t)0x00000010)

/* 2 KiB, the smallest area an erase can clear. */
#define FLASH_PAGE_SIZE ((uint32_t)0x800)

void FLASH_UnlockBank1(void);
void FLASH_LockBank1(void);
void FLASH_ClearFlag(uint32_t flags);
FLASH_Status FLASH_GetBank1Status(void);
FLASH_Status FLASH_ErasePage(uint32_t pageAddress);
FLASH_Status FLASH_ProgramWord(uint32_t address, uint32_t data);
FLASH_Status FLASH_ProgramHalfWord(uint32_t address, uint16_t data);

#endif
