#include "cost_model.h"

namespace vboard
{
namespace
{
enum class Memory
{
    None,
    Load,
    Store
};

// One decoded instruction: its cycles apart from what a taken branch adds.
struct Instruction
{
    uint32_t bytes = 2;
    uint32_t cycles = 1;
    Memory memory = Memory::None; // a single load or store, for the pipelining rule
    bool branch = false;          // may write PC
    bool conditional = false;     // a branch that may fall through
    bool primask = false;
    bool stack = false;
    uint32_t itCount = 0;         // instructions an IT makes conditional
};

uint32_t bitsSet(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

uint32_t literalWait(uint32_t address) { return CostModel::inFlash(address) ? CostModel::kFlashWaitStates : 0; }

Instruction decode16(uint16_t hw, uint32_t address)
{
    Instruction in;
    const uint32_t top5 = hw >> 11;
    if ((hw & 0xFC00) == 0x4400) // special data processing and BX/BLX
    {
        const uint32_t op = (hw >> 8) & 3;
        const uint32_t rd = (hw & 7) | ((hw >> 4) & 8);
        if (op == 3 || (op != 1 && rd == 15))
            in.branch = true;
        in.stack = op != 1 && rd == 13;
    }
    else if (top5 == 0x09) // LDR literal
    {
        in.cycles = 2 + literalWait(address);
        in.memory = Memory::Load;
    }
    else if ((hw & 0xF000) == 0x5000 || (hw >> 13) == 3 || (hw >> 12) == 8 || (hw >> 12) == 9)
    {
        // Single loads and stores: register offset, immediate, halfword, SP-relative.
        const bool load = (hw >> 12) == 5 ? ((hw >> 9) & 7) >= 3 : (hw >> 11) & 1;
        in.memory = load ? Memory::Load : Memory::Store;
        in.cycles = load ? 2 : 1;
    }
    else if ((hw & 0xFF00) == 0xB000) // ADD/SUB SP, #imm
        in.stack = true;
    else if ((hw & 0xF500) == 0xB100) // CBZ, CBNZ
    {
        in.branch = true;
        in.conditional = true;
    }
    else if ((hw & 0xFE00) == 0xB400) // PUSH
    {
        in.cycles = 1 + bitsSet(hw & 0x1FF);
        in.stack = true;
    }
    else if ((hw & 0xFE00) == 0xBC00) // POP
    {
        in.cycles = 1 + bitsSet(hw & 0x1FF);
        in.branch = (hw & 0x100) != 0;
        in.stack = true;
    }
    else if ((hw & 0xFFE8) == 0xB660) // CPSIE, CPSID
        in.primask = true;
    else if ((hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0) // IT
    {
        in.cycles = 0;
        in.itCount = 4 - static_cast<uint32_t>(__builtin_ctz(hw & 0xF));
    }
    else if ((hw & 0xF000) == 0xC000) // LDM, STM
        in.cycles = 1 + bitsSet(hw & 0xFF);
    else if ((hw & 0xF000) == 0xD000 && ((hw >> 8) & 0xF) < 0xE) // B<c>
    {
        in.branch = true;
        in.conditional = true;
    }
    else if (top5 == 0x1C) // B
        in.branch = true;
    return in;
}

Instruction decode32(uint16_t hw1, uint16_t hw2, uint32_t address)
{
    Instruction in;
    in.bytes = 4;
    const uint32_t rn = hw1 & 0xF;
    if ((hw1 & 0xFE40) == 0xE800) // LDM, STM
    {
        const bool load = (hw1 >> 4) & 1;
        in.cycles = 1 + bitsSet(hw2 & 0xDFFF);
        in.branch = load && (hw2 & 0x8000);
        const bool writeback = (hw1 >> 5) & 1;
        in.stack = (rn == 13 && writeback) || (load && (hw2 & 0x2000));
    }
    else if ((hw1 & 0xFE40) == 0xE840) // load/store dual or exclusive, table branch
    {
        if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000)
        {
            in.cycles = 2 + literalWait(address);
            in.branch = true;
        }
        else
        {
            in.cycles = (hw1 & 0x0120) ? 3 : 2; // LDRD/STRD, or an exclusive access
            in.stack = rn == 13 && ((hw1 >> 5) & 1);
        }
    }
    else if ((hw1 & 0xFE00) == 0xEA00) // data processing, shifted register
        in.stack = ((hw2 >> 8) & 0xF) == 13;
    else if ((hw1 & 0xF800) == 0xF000 && !(hw2 & 0x8000)) // data processing, immediate
        in.stack = ((hw2 >> 8) & 0xF) == 13;
    else if ((hw1 & 0xF800) == 0xF000) // branches and miscellaneous control
    {
        const bool link = hw2 & 0x4000;
        const bool unconditional = hw2 & 0x1000;
        if (link || unconditional)
            in.branch = true;
        else if (((hw1 >> 7) & 7) != 7)
        {
            in.branch = true;
            in.conditional = true;
        }
        else if ((hw1 & 0xFFE0) == 0xF380) // MSR
        {
            in.cycles = 2;
            in.primask = true;
            in.stack = true;
        }
        else if ((hw1 & 0xFFF0) == 0xF3B0) // DSB, DMB, ISB
            in.cycles = ((hw2 >> 4) & 0xF) == 6 ? 1 + CostModel::kRefill : 2;
    }
    else if ((hw1 & 0xFE00) == 0xF800) // single loads and stores
    {
        const bool load = (hw1 >> 4) & 1;
        const uint32_t rt = hw2 >> 12;
        const bool word = ((hw1 >> 5) & 3) == 2;
        if (load && rt == 15 && word)
        {
            in.cycles = 3;
            in.branch = true;
        }
        else if (load && rt == 15)
            in.cycles = 1; // a preload hint
        else
        {
            in.memory = load ? Memory::Load : Memory::Store;
            in.cycles = load ? 2 + (rn == 15 ? literalWait(address) : 0) : 1;
        }
        // Only a write of SP matters: pre- or post-indexed with writeback, or a load into it.
        const bool writeback = !(hw1 & 0x0080) && (hw2 & 0x0900) == 0x0900;
        in.stack = rt == 13 || (rn == 13 && writeback);
    }
    else if ((hw1 & 0xFF80) == 0xFB00) // MUL, MLA, MLS
        in.cycles = (hw2 >> 12) == 15 ? 1 : 2;
    else if ((hw1 & 0xFF80) == 0xFB80) // long multiply, divide
    {
        switch ((hw1 >> 4) & 7)
        {
        case 1:
        case 3:
            in.cycles = 7;
            break;
        case 0:
        case 2:
            in.cycles = 4;
            break;
        default:
            in.cycles = 5;
            break;
        }
    }
    return in;
}
} // namespace

BlockCost CostModel::block(const uint8_t* code, uint32_t address, uint32_t size)
{
    BlockCost cost;
    Memory previous = Memory::None;
    uint32_t itLeft = 0;
    uint32_t offset = 0;
    while (offset + 2 <= size)
    {
        const uint16_t hw1 = static_cast<uint16_t>(code[offset] | code[offset + 1] << 8);
        const bool wide = (hw1 >> 11) >= 0x1D;
        if (wide && offset + 4 > size)
            break;
        Instruction in = wide ? decode32(hw1, static_cast<uint16_t>(code[offset + 2] | code[offset + 3] << 8),
                                         address + offset)
                              : decode16(hw1, address + offset);
        const bool inIt = itLeft > 0;
        if (inIt)
            itLeft--;
        if (in.itCount)
            itLeft = in.itCount;
        // Neighbouring single loads and stores overlap their address and data phases.
        if (in.memory == Memory::Load && previous != Memory::None)
            in.cycles--;
        previous = in.memory;
        cost.cycles += in.cycles;
        cost.instructions++;
        cost.touchesPrimask |= in.primask;
        cost.touchesStack |= in.stack;
        cost.lastInstruction = offset;
        cost.endsInBranch = in.branch;
        cost.alwaysTaken = in.branch && !in.conditional && !inIt;
        offset += in.bytes;
    }
    cost.size = offset;
    return cost;
}

uint32_t CostModel::takenBranch(uint32_t from, uint32_t to)
{
    // The prefetch buffer holds the branch's own 64-bit line and the one after it.
    const uint32_t line = from & ~7u;
    const uint32_t target = to & ~7u;
    const bool buffered = target == line || target == line + 8;
    return kRefill + (inFlash(to) && !buffered ? kFlashWaitStates : 0);
}
} // namespace vboard
