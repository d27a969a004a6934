/*
 * Erases and programs the chip's flash. Each operation waits for the controller to be idle, sets
 * its mode bit, triggers the work, waits again and drops the mode bit; if the first wait fails it
 * returns before changing anything. Callers unlock first and lock afterwards.
 */
#include "stm32f10x.h"

static const uint32_t KEY1 = 0x45670123;
static const uint32_t KEY2 = 0xCDEF89AB;
static const uint32_t CR_PG = 0x01;
static const uint32_t CR_PER = 0x02;
static const uint32_t CR_STRT = 0x40;
static const uint32_t CR_LOCK = 0x80;

// Loop budgets of the status wait; the operations end long before them.
static const uint32_t ERASE_TIMEOUT = 0x000B0000;
static const uint32_t PROGRAM_TIMEOUT = 0x00002000;

void FLASH_UnlockBank1(void)
{
    // CR opens only for both keys in this order; a wrong sequence keeps it locked until the next
    // reset.
    FLASH->KEYR = KEY1;
    FLASH->KEYR = KEY2;
}

void FLASH_LockBank1(void) { FLASH->CR |= CR_LOCK; }

// Flags clear by writing 1. An error flag left set makes the next erase or program return that
// error without starting.
void FLASH_ClearFlag(uint32_t flags) { FLASH->SR = flags; }

FLASH_Status FLASH_GetBank1Status(void)
{
    const uint32_t sr = FLASH->SR;
    if (sr & FLASH_FLAG_BSY)
        return FLASH_BUSY;
    if (sr & FLASH_FLAG_PGERR)
        return FLASH_ERROR_PG;
    if (sr & FLASH_FLAG_WRPRTERR)
        return FLASH_ERROR_WRP;
    return FLASH_COMPLETE;
}

static FLASH_Status waitForLastOperation(uint32_t budget)
{
    FLASH_Status status = FLASH_GetBank1Status();
    while (status == FLASH_BUSY && budget != 0)
    {
        status = FLASH_GetBank1Status();
        budget--;
    }
    // A spent budget turns busy into FLASH_TIMEOUT, so erase and program never return FLASH_BUSY.
    return status == FLASH_BUSY ? FLASH_TIMEOUT : status;
}

FLASH_Status FLASH_ErasePage(uint32_t pageAddress)
{
    FLASH_Status status = waitForLastOperation(ERASE_TIMEOUT);
    if (status == FLASH_COMPLETE)
    {
        FLASH->CR |= CR_PER;
        FLASH->AR = pageAddress;
        // The page address must be in AR before the start bit is set.
        FLASH->CR |= CR_STRT;
        status = waitForLastOperation(ERASE_TIMEOUT);
        FLASH->CR &= ~CR_PER;
    }
    return status;
}

FLASH_Status FLASH_ProgramHalfWord(uint32_t address, uint16_t data)
{
    FLASH_Status status = waitForLastOperation(PROGRAM_TIMEOUT);
    if (status == FLASH_COMPLETE)
    {
        FLASH->CR |= CR_PG;
        MMIO16(address) = data;
        status = waitForLastOperation(PROGRAM_TIMEOUT);
        FLASH->CR &= ~CR_PG;
    }
    return status;
}

FLASH_Status FLASH_ProgramWord(uint32_t address, uint32_t data)
{
    FLASH_Status status = waitForLastOperation(PROGRAM_TIMEOUT);
    if (status != FLASH_COMPLETE)
        return status;
    FLASH->CR |= CR_PG;
    MMIO16(address) = (uint16_t)data;
    status = waitForLastOperation(PROGRAM_TIMEOUT);
    if (status == FLASH_COMPLETE)
    {
        // For 0x12345678 the first write put 0x5678 at address and this one puts 0x1234 above it.
        MMIO16(address + 2) = (uint16_t)(data >> 16);
        status = waitForLastOperation(PROGRAM_TIMEOUT);
    }
    FLASH->CR &= ~CR_PG;
    return status;
}
