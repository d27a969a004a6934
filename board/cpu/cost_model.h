// Cycles of the Cortex-M3 at 72 MHz running from the STM32F1's flash, by basic block.
//
// Execution: each instruction costs its class's cycles from the processor's timing table
// (data processing 1; MUL 1, MLA/MLS 2; single loads 2, or 1 right after another single
// load or store; stores 1 (the write buffer); LDRD/STRD 3; LDM/STM/PUSH/POP 1 + N; MSR 2;
// DMB/DSB 2; ISB 1 + P; TBB/TBH 2 + P), one more for a load or store whose address the
// instruction just before it computed, IT free only right after a 16-bit instruction of
// the same block. Long multiplies cost their full-width time (UMULL/SMULL 5, UMLAL/SMLAL
// 7: the soft-float library multiplies left-aligned mantissas), divides the middle of
// 2 to 12 (7). Literal-pool and table reads pay the flash's wait states.
//
// Fetch: the flash delivers one 64-bit line per three cycles (two wait states), at most
// two lines ahead of the instruction being issued (the prefetch buffer); an instruction
// issues a cycle after its last halfword's line arrived. A taken branch restarts the
// stream at its target's line (P = that fetch and a decode), unless the target lies in
// the branch's own line or the one after it, which the buffer holds.
#pragma once

#include <cstdint>
#include <vector>

namespace vboard
{
class CostModel
{
public:
    static constexpr uint32_t kCoreHz = 72000000;
    static constexpr uint32_t kRefill = 2;          // P with zero wait states: fetch and decode
    static constexpr uint32_t kFlashWaitStates = 2; // FLASH_ACR.LATENCY at 72 MHz
    static constexpr uint32_t kLineCycles = kFlashWaitStates + 1;
    static constexpr uint32_t kExceptionEntry = 12;
    static constexpr uint32_t kExceptionReturn = 12;
    static constexpr uint32_t kTailChain = 6;

    static bool inFlash(uint32_t address) { return address >= 0x08000000 && address < 0x08080000; }

    // When the line holding a block's first instruction and the line after it arrive, in
    // cycles after the block starts; packed in a byte.
    using Fetch = uint8_t;
    static constexpr unsigned kFetchStates = 128;
    static Fetch fetch(int first, int second);
    static Fetch afterTakenBranch(uint32_t from, uint32_t to);
    static Fetch afterException(uint32_t to); // the entry or return costs charge the rest

    struct Outcome
    {
        uint32_t cycles;
        Fetch next; // for the code right after the block, if it falls through
    };

    // One basic block, decoded once.
    class Block
    {
    public:
        // `code` holds `size` bytes of Thumb code found at `address`.
        Block(const uint8_t* code, uint32_t address, uint32_t size);
        Outcome run(Fetch entry) const;

        uint32_t address = 0;
        uint32_t size = 0; // bytes of code decoded
        uint32_t instructions = 0;
        uint32_t lastInstruction = 0; // offset of the block's last instruction
        bool endsInBranch = false;    // the last instruction may write PC
        bool alwaysTaken = false;     // ... and always does
        bool touchesPrimask = false;  // CPSID, CPSIE or MSR: the interrupt mask may have changed
        bool touchesStack = false;    // may lower SP (push, stack frame): worth a look at its limit

    private:
        struct Step
        {
            uint16_t offset;
            uint8_t bytes;
            uint8_t cycles;
        };
        std::vector<Step> steps_;
    };
};
} // namespace vboard
