// Cycles of the Cortex-M3 at 72 MHz running from the STM32F1's flash, by basic block.
//
// Each instruction costs its class's cycles from the processor's timing table (data
// processing 1; MUL 1, MLA/MLS 2; UMULL/SMULL 4 and UMLAL/SMLAL 5, SDIV/UDIV 7, the
// middle of their early-termination ranges; single loads 2, or 1 right after another
// single load or store; stores 1 (the write buffer); LDRD/STRD 3; LDM/STM/PUSH/POP 1 + N;
// IT folded; MSR 2; DMB/DSB 2; ISB 1 + P). A taken branch (B, BL, BX, CBZ, POP or LDR
// into PC, TBB/TBH 2 + P) adds the pipeline refill P and, from flash, the two wait states
// unless its target lies in the two 64-bit lines the prefetch buffer holds. Loads from
// the literal pool and table branches read flash and pay its wait states too.
// Peripheral accesses add the bus's own time on the board (Board::cpuRead/cpuWrite).
#pragma once

#include <cstdint>

namespace vboard
{
struct BlockCost
{
    uint32_t size = 0;         // bytes of code the cost covers
    uint32_t cycles = 0;       // with a final conditional branch not taken
    uint32_t instructions = 0;
    uint32_t lastInstruction = 0; // offset of the block's last instruction
    bool endsInBranch = false;    // the last instruction may write PC
    bool alwaysTaken = false;     // ... and always does
    bool touchesPrimask = false;  // CPSID, CPSIE or MSR: the interrupt mask may have changed
    bool touchesStack = false;    // writes SP (push, stack frame): worth a look at its limit
};

class CostModel
{
public:
    static constexpr uint32_t kCoreHz = 72000000;
    static constexpr uint32_t kRefill = 2;          // P, the pipeline refill after a taken branch
    static constexpr uint32_t kFlashWaitStates = 2; // FLASH_ACR.LATENCY at 72 MHz
    static constexpr uint32_t kExceptionEntry = 12;
    static constexpr uint32_t kExceptionReturn = 12;

    // `code` holds `size` bytes of Thumb code found at `address`.
    static BlockCost block(const uint8_t* code, uint32_t address, uint32_t size);
    // What a taken branch at `from` to `to` adds to the branch's own cycle.
    static uint32_t takenBranch(uint32_t from, uint32_t to);
    static bool inFlash(uint32_t address) { return address >= 0x08000000 && address < 0x08080000; }
};
} // namespace vboard
