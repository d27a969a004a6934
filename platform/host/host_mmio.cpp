// The host back end of the register layer: every register access and core instruction
// with a hardware effect goes to the one powered virtual board.
#include "qorax_mmio.h"

#include "mcu/board.h"

namespace qorax_host
{
uint32_t mmioRead(uint32_t addr, unsigned bytes)
{
    vboard::Board& board = vboard::Board::current();
    return addr == vboard::SysTickTimer::kCounterAddress ? board.nativeCounterRead() : board.cpuRead(addr, bytes);
}

void mmioWrite(uint32_t addr, uint32_t value, unsigned bytes)
{
    vboard::Board::current().cpuWrite(addr, value, bytes);
}

void disableIrq() { vboard::Board::current().cpuSetPrimask(true); }
void enableIrq() { vboard::Board::current().cpuSetPrimask(false); }
void yield() { vboard::Board::current().cpuYield(); }
} // namespace qorax_host
