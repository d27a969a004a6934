#include "cost_model.h"

#include <algorithm>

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

// One decoded instruction: its cycles apart from fetch, a taken branch, and the stall and
// pipelining its neighbours decide.
struct Instruction
{
    uint32_t bytes = 2;
    uint32_t cycles = 1;
    Memory memory = Memory::None; // a single load or store, for the pipelining rule
    uint16_t address = 0;         // registers a load or store forms its address from
    uint16_t result = 0;          // registers the instruction computes (not a base's writeback)
    bool branch = false;          // may write PC
    bool conditional = false;     // a branch that may fall through
    bool primask = false;
    bool stack = false;
    bool it = false;
};

constexpr uint16_t bit(uint32_t r) { return static_cast<uint16_t>(1u << r); }

uint32_t bitsSet(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

uint32_t literalWait(uint32_t address) { return CostModel::inFlash(address) ? CostModel::kFlashWaitStates : 0; }

Instruction decode16(uint16_t hw, uint32_t address)
{
    Instruction in;
    const uint32_t top5 = hw >> 11;
    const uint32_t low3 = hw & 7;
    const uint32_t high3 = (hw >> 8) & 7;
    if ((hw >> 13) == 0 && top5 != 3) // shift by immediate
        in.result = bit(low3);
    else if (top5 == 3) // add, subtract
        in.result = bit(low3);
    else if ((hw >> 13) == 1) // MOV, CMP, ADD, SUB with an 8-bit immediate
        in.result = top5 == 5 ? 0 : bit(high3);
    else if ((hw & 0xFC00) == 0x4000) // data processing on registers
    {
        const uint32_t op = (hw >> 6) & 0xF;
        in.result = (op == 8 || op == 10 || op == 11) ? 0 : bit(low3);
    }
    else if ((hw & 0xFC00) == 0x4400) // special data processing and BX/BLX
    {
        const uint32_t op = (hw >> 8) & 3;
        const uint32_t rd = (hw & 7) | ((hw >> 4) & 8);
        if (op == 3 || (op != 1 && rd == 15))
            in.branch = true;
        in.stack = op != 1 && rd == 13;
        in.result = op == 0 || op == 2 ? bit(rd) : 0;
    }
    else if (top5 == 0x09) // LDR literal
    {
        in.cycles = 2 + literalWait(address);
        in.memory = Memory::Load;
        in.result = bit(high3);
    }
    else if ((hw & 0xF000) == 0x5000) // register offset
    {
        const bool load = ((hw >> 9) & 7) >= 3;
        in.memory = load ? Memory::Load : Memory::Store;
        in.cycles = load ? 2 : 1;
        in.address = bit((hw >> 3) & 7) | bit((hw >> 6) & 7);
        in.result = load ? bit(low3) : 0;
    }
    else if ((hw >> 13) == 3 || (hw >> 12) == 8) // immediate offset
    {
        const bool load = (hw >> 11) & 1;
        in.memory = load ? Memory::Load : Memory::Store;
        in.cycles = load ? 2 : 1;
        in.address = bit((hw >> 3) & 7);
        in.result = load ? bit(low3) : 0;
    }
    else if ((hw >> 12) == 9) // SP-relative
    {
        const bool load = (hw >> 11) & 1;
        in.memory = load ? Memory::Load : Memory::Store;
        in.cycles = load ? 2 : 1;
        in.address = bit(13);
        in.result = load ? bit(high3) : 0;
    }
    else if ((hw >> 12) == 0xA) // ADR, ADD Rd, SP, #imm
        in.result = bit(high3);
    else if ((hw & 0xFF00) == 0xB000) // ADD/SUB SP, #imm
    {
        in.stack = hw & 0x80;
        in.result = bit(13);
    }
    else if ((hw & 0xFF00) == 0xB200 || (hw & 0xFF00) == 0xBA00) // extend, reverse
        in.result = bit(low3);
    else if ((hw & 0xF500) == 0xB100) // CBZ, CBNZ
    {
        in.branch = true;
        in.conditional = true;
    }
    else if ((hw & 0xFE00) == 0xB400) // PUSH
    {
        in.cycles = 1 + bitsSet(hw & 0x1FF);
        in.stack = true;
        in.address = bit(13);
    }
    else if ((hw & 0xFE00) == 0xBC00) // POP
    {
        in.cycles = 1 + bitsSet(hw & 0x1FF);
        in.branch = (hw & 0x100) != 0;
        in.address = bit(13);
        in.result = static_cast<uint16_t>(hw & 0xFF);
    }
    else if ((hw & 0xFFE8) == 0xB660) // CPSIE, CPSID
        in.primask = true;
    else if ((hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0) // IT
        in.it = true;
    else if ((hw & 0xF000) == 0xC000) // LDM, STM
    {
        in.cycles = 1 + bitsSet(hw & 0xFF);
        in.address = bit(high3);
        in.result = (hw & 0x0800) ? static_cast<uint16_t>(hw & 0xFF) : 0;
    }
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
    const uint32_t rd = (hw2 >> 8) & 0xF;
    const uint32_t rt = hw2 >> 12;
    if ((hw1 & 0xFE40) == 0xE800) // LDM, STM
    {
        const bool load = (hw1 >> 4) & 1;
        in.cycles = 1 + bitsSet(hw2 & 0xDFFF);
        in.branch = load && (hw2 & 0x8000);
        const bool writeback = (hw1 >> 5) & 1;
        in.stack = (rn == 13 && writeback && !load) || (load && (hw2 & 0x2000));
        in.address = bit(rn);
        in.result = load ? static_cast<uint16_t>(hw2 & 0x7FFF) : 0;
    }
    else if ((hw1 & 0xFE40) == 0xE840) // load/store dual or exclusive, table branch
    {
        in.address = bit(rn);
        if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000)
        {
            in.cycles = 2 + literalWait(address);
            in.branch = true;
            in.address |= bit(hw2 & 0xF);
        }
        else
        {
            const bool dual = hw1 & 0x0120;
            const bool load = (hw1 >> 4) & 1;
            in.cycles = dual ? 3 : 2;
            in.stack = rn == 13 && ((hw1 >> 5) & 1);
            in.result = load ? static_cast<uint16_t>(bit(rt) | (dual ? bit(rd) : 0)) : (dual ? 0 : bit(rd & 0xF));
        }
    }
    else if ((hw1 & 0xFE00) == 0xEA00) // data processing, shifted register
    {
        in.stack = rd == 13;
        in.result = rd == 15 ? 0 : bit(rd);
    }
    else if ((hw1 & 0xF800) == 0xF000 && !(hw2 & 0x8000)) // data processing, immediate
    {
        in.stack = rd == 13;
        in.result = rd == 15 ? 0 : bit(rd);
    }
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
        else if ((hw1 & 0xFFE0) == 0xF3E0) // MRS
            in.result = bit(rd);
        else if ((hw1 & 0xFFF0) == 0xF3B0) // DSB, DMB, ISB
            in.cycles = ((hw2 >> 4) & 0xF) == 6 ? 1 + CostModel::kRefill : 2;
    }
    else if ((hw1 & 0xFE00) == 0xF800) // single loads and stores
    {
        const bool load = (hw1 >> 4) & 1;
        const bool word = ((hw1 >> 5) & 3) == 2;
        const bool registerOffset = !(hw1 & 0x0080) && rn != 15 && (hw2 & 0x0FC0) == 0;
        in.address = static_cast<uint16_t>(bit(rn) | (registerOffset ? bit(hw2 & 0xF) : 0));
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
            in.result = load ? bit(rt) : 0;
        }
        // Only SP lowered matters: indexed downwards with writeback, or a load into it.
        const bool downwards = !(hw1 & 0x0080) && (hw2 & 0x0B00) == 0x0900;
        in.stack = (load && rt == 13) || (rn == 13 && downwards);
    }
    else if ((hw1 & 0xFF00) == 0xFA00) // data processing on registers, extend, CLZ, REV
        in.result = bit(rd);
    else if ((hw1 & 0xFF80) == 0xFB00) // MUL, MLA, MLS
    {
        in.cycles = (hw2 >> 12) == 15 ? 1 : 2;
        in.result = bit(rd);
    }
    else if ((hw1 & 0xFF80) == 0xFB80) // long multiply, divide
    {
        const uint32_t op1 = (hw1 >> 4) & 7;
        const bool divide = op1 == 1 || op1 == 3;
        in.cycles = divide ? 7 : op1 >= 4 ? 7 : 5;
        in.result = static_cast<uint16_t>(bit(rd) | (divide ? 0 : bit(rt)));
    }
    return in;
}

Instruction decode(const uint8_t* code, uint32_t offset, uint32_t size, uint32_t address, bool& complete)
{
    const uint16_t hw1 = static_cast<uint16_t>(code[offset] | code[offset + 1] << 8);
    const bool wide = (hw1 >> 11) >= 0x1D;
    complete = !wide || offset + 4 <= size;
    if (!complete)
        return {};
    return wide ? decode32(hw1, static_cast<uint16_t>(code[offset + 2] | code[offset + 3] << 8), address)
                : decode16(hw1, address);
}

int clampTo(int v, int low, int high) { return std::min(std::max(v, low), high); }
} // namespace

// Arrivals from -1 (there already) to 6 and to 14 cycles.
CostModel::Fetch CostModel::fetch(int first, int second)
{
    first = clampTo(first, -1, 6);
    second = clampTo(second, first, 14);
    return static_cast<Fetch>((first + 1) * 16 + second + 1);
}

CostModel::Fetch CostModel::afterTakenBranch(uint32_t from, uint32_t to)
{
    const uint32_t line = from & ~7u;
    const uint32_t target = to & ~7u;
    // A read from the buffer takes a cycle, as from memory without wait states.
    if (!inFlash(to) || target == line)
        return fetch(kRefill - 1, kRefill - 1);
    if (target == line + 8)
        return fetch(kRefill - 1, kRefill - 1 + kLineCycles);
    return fetch(kLineCycles, 2 * kLineCycles);
}

CostModel::Fetch CostModel::afterException(uint32_t to)
{
    // The entry's and return's cycles hold the first instruction's fetch without wait states.
    if (!inFlash(to))
        return fetch(-1, -1);
    constexpr int kFirst = static_cast<int>(kFlashWaitStates) - 1;
    return fetch(kFirst, kFirst + static_cast<int>(kLineCycles));
}

CostModel::Block::Block(const uint8_t* code, uint32_t at, uint32_t bytes) : address(at)
{
    Memory previous = Memory::None;
    uint16_t previousResult = 0;
    bool previousWide = true; // the block's first instruction follows a branch or a refill
    uint32_t itLeft = 0;
    uint32_t offset = 0;
    while (offset + 2 <= bytes)
    {
        bool complete = true;
        Instruction in = decode(code, offset, bytes, at + offset, complete);
        if (!complete)
            break;
        const bool inIt = itLeft > 0;
        if (inIt)
            itLeft--;
        if (in.it)
            itLeft = 4 - static_cast<uint32_t>(__builtin_ctz(code[offset] & 0xFu));
        if (in.it)
            in.cycles = previousWide ? 1 : 0; // folds into a 16-bit instruction before it
        // No forwarding to address generation: a stall, and no overlap with a load before.
        const bool stalled = (in.address & previousResult) != 0;
        if (stalled)
            in.cycles++;
        else if (in.memory == Memory::Load && previous != Memory::None)
            in.cycles--; // neighbouring loads and stores overlap their address and data phases
        previous = in.memory;
        previousResult = in.result;
        previousWide = in.bytes == 4;
        steps_.push_back({static_cast<uint16_t>(offset), static_cast<uint8_t>(in.bytes),
                          static_cast<uint8_t>(in.cycles)});
        instructions++;
        touchesPrimask |= in.primask;
        touchesStack |= in.stack;
        lastInstruction = offset;
        endsInBranch = in.branch;
        alwaysTaken = in.branch && !in.conditional && !inIt;
        offset += in.bytes;
    }
    size = offset;
}

CostModel::Outcome CostModel::Block::run(Fetch entry) const
{
    if (!inFlash(address))
    {
        // Memory without wait states: only a taken branch's refill.
        uint32_t cycles = static_cast<uint32_t>(std::max(0, entry / 16));
        for (const Step& s : steps_)
            cycles += s.cycles;
        return {cycles, fetch(-1, -1)};
    }
    const uint32_t firstLine = address / 8;
    const uint32_t lines = (address + size + 7) / 8 - firstLine + 2;
    constexpr int kUnknown = -1000;
    // Per line of the stream: when it arrives, and when the last instruction starting in
    // it issued (its slot in the buffer is free then).
    std::vector<int> arrives(lines, kUnknown), lastIssue(lines, kUnknown);
    arrives[0] = entry / 16 - 1;
    arrives[1] = entry % 16 - 1;
    auto arrival = [&](uint32_t line) {
        for (uint32_t k = 2; k <= line; k++)
            if (arrives[k] == kUnknown)
                arrives[k] = std::max(arrives[k - 1], lastIssue[k - 2]) + static_cast<int>(kLineCycles);
        return arrives[line];
    };
    int time = 0;
    for (const Step& s : steps_)
    {
        const uint32_t start = (address + s.offset) / 8 - firstLine;
        const uint32_t end = (address + s.offset + s.bytes - 1) / 8 - firstLine;
        const int issue = std::max(time, arrival(end) + 1);
        lastIssue[start] = issue;
        time = issue + s.cycles;
    }
    const uint32_t next = (address + size) / 8 - firstLine;
    return {static_cast<uint32_t>(time), fetch(arrival(next) - time, arrival(next + 1) - time)};
}
} // namespace vboard
