/*
 * Runs a firmware image on Unicorn's Cortex-M3 and keeps it in step with the board's virtual time.
 * The constructor loads the image, maps program flash and RAM as plain memory and the rest as bus
 * windows, and gives the board a reset and a main to call. run() restarts the emulator after each
 * stop and handles faults, exception returns, yields and interrupts there. In between, onBlock()
 * adds up cycles, which syncTime() hands to the board once horizon_ is reached or before a bus
 * access. Callbacks must not throw through Unicorn's C code, so they park errors in failure_ or
 * fault_ for run() to raise.
 */
#include "cortex_m3.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace vboard
{
namespace
{
// The two EXC_RETURN values for the main stack, returning to thread code or to an interrupted
// handler. returnFromException() refuses others, such as the process stack's.
constexpr uint32_t kExcReturnThread = 0xFFFFFFF9;
constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1;
constexpr uint16_t kYield = 0xBF10;
constexpr uint32_t kThumbState = 1u << 24;
constexpr uint64_t kLongestStretch = CostModel::kCoreHz / 1000; // cycles between looks at the board

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("emulated core: ") + what + ": " + uc_strerror(err));
}
} // namespace

// The core's RAM, which DMA reaches as well.
class CortexM3::Ram : public Memory
{
public:
    // Unicorn maps this buffer by pointer, so the core and DMA see the same bytes. It must not be
    // resized while the engine is open.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kRamSize);

    bool read(uint32_t address, unsigned size, uint32_t& value) override
    {
        // One unsigned comparison covers both ends: an address below kRamBase wraps to a huge
        // offset, and a word starting 3 bytes before the end exceeds kRamSize - 4.
        if (address - kRamBase > kRamSize - size)
            return false;
        value = 0;
        std::memcpy(&value, &bytes[address - kRamBase], size);
        return true;
    }
    bool write(uint32_t address, unsigned size, uint32_t value) override
    {
        if (address - kRamBase > kRamSize - size)
            return false;
        std::memcpy(&bytes[address - kRamBase], &value, size);
        return true;
    }
};

// A block's decoded instructions and its cycles by the fetch state it was entered with.
struct CortexM3::CachedBlock
{
    static constexpr int kUnresolved = -2; // its region
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;

    // Members are initialised in the order of their declaration, so `block`, declared after the
    // copied fields, takes the contents of the argument only once they have been read.
    explicit CachedBlock(CostModel::Block b)
        : size(b.size), instructions(b.instructions), end(b.address + b.size), branchAt(b.address + b.lastInstruction),
          alwaysTaken(b.endsInBranch && b.alwaysTaken), touchesPrimask(b.touchesPrimask),
          touchesStack(b.touchesStack), block(std::move(b))
    {
    }
    // Most blocks are entered in one fetch state again and again: that one is at hand.
    CostModel::Outcome outcome(CostModel::Fetch entry)
    {
        if (entry != lastEntry || lastCycles == kUnknown)
        {
            // The table is allocated only when a block needs a state other than the one at hand,
            // and each entry is worked out once.
            if (!outcomes)
            {
                outcomes = std::make_unique<std::array<uint32_t, CostModel::kFetchStates>>();
                outcomes->fill(kUnknown);
            }
            uint32_t& packed = (*outcomes)[entry];
            if (packed == kUnknown)
            {
                const CostModel::Outcome o = block.run(entry);
                // Cycles take the upper 24 bits and the next fetch state the low 8: 5 cycles and
                // state 3 pack to 0x503. Unpacked cycles stay below 2^24, so lastCycles cannot be
                // mistaken for kUnknown.
                packed = o.cycles << 8 | o.next;
            }
            lastEntry = entry;
            lastCycles = packed >> 8;
            lastNext = static_cast<CostModel::Fetch>(packed & 0xFF);
        }
        return {lastCycles, lastNext};
    }

    // What every run of the block needs, together.
    uint32_t size;
    uint32_t instructions;
    uint32_t end;
    uint32_t branchAt;
    bool alwaysTaken;
    bool touchesPrimask;
    bool touchesStack;
    CostModel::Fetch lastEntry = 0;
    CostModel::Fetch lastNext = 0;
    uint32_t lastCycles = kUnknown;
    int region = kUnresolved; // the watched region it enters, or -1
    // The block that came after it last time, likely to come after it again: found
    // without a look into the table.
    CachedBlock* successor = nullptr;

    CostModel::Block block;
    Picos time = 0; // profiled

private:
    std::unique_ptr<std::array<uint32_t, CostModel::kFetchStates>> outcomes;
};

// An address window that Unicorn hands to the board's bus.
struct CortexM3::Window
{
    CortexM3* core;
    uint32_t base;
};

CortexM3::CortexM3(Board& board, const ElfImage& image)
    : board_(board), image_(image), flash_(kProgramSize, 0xFF), ram_(std::make_unique<Ram>()),
      flashBlocks_(kProgramSize / 2)
{
    for (const ElfImage::Segment& s : image_.segments())
    {
        if (s.address < kFlashBase || s.address - kFlashBase + s.bytes.size() > kProgramSize)
            throw std::runtime_error(image_.path() + ": a segment at " + hex(s.address) +
                                     " lies outside the program flash");
        std::memcpy(&flash_[s.address - kFlashBase], s.bytes.data(), s.bytes.size());
    }
    stackTop_ = image_.symbol("_estack");
    const auto stackSize = image_.symbol("_Min_Stack_Size");
    // The value of _Min_Stack_Size is itself a size, not a place. If either symbol is missing,
    // stackLimit_ stays empty and painting, checking and measuring the stack are all skipped.
    if (stackTop_ && stackSize)
        stackLimit_ = *stackTop_ - *stackSize;
    heapStart_ = image_.symbol("__heap_start__");
    heapEnd_ = image_.symbol("__heap_end__");
    heapPointer_ = image_.symbol("heap_end"); // the C library hook's static pointer
    defaultHandler_ = image_.symbol("Default_Handler");

    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3), "CPU model");
    // Mapped without write permission: a store to program flash stops the emulator with an error,
    // which run() reports as a fault of the image.
    check(uc_mem_map_ptr(uc_, kFlashBase, kProgramSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()), "flash");
    check(uc_mem_map_ptr(uc_, kRamBase, kRamSize, UC_PROT_ALL, ram_->bytes.data()), "RAM");

    auto read = [](uc_engine*, uint64_t offset, unsigned size, void* user) -> uint64_t {
        // Unicorn passes an offset from the start of the window, so the base is added back to get
        // the address the board knows.
        auto* w = static_cast<Window*>(user);
        return w->core->busRead(w->base + static_cast<uint32_t>(offset), size);
    };
    auto write = [](uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
        auto* w = static_cast<Window*>(user);
        w->core->busWrite(w->base + static_cast<uint32_t>(offset), static_cast<uint32_t>(value), size);
    };
    // Storage flash, peripherals, their bit-band alias, the display bus and its
    // controller, the core's own registers: all on the board's bus.
    const std::pair<uint32_t, uint32_t> windows[] = {
        {kFlashBase + kProgramSize, 0x20000}, {0x40000000, 0x30000}, {0x42000000, 0x2000000},
        {0x60000000, 0x4000000},              {0xA0000000, 0x1000},  {0xE0000000, 0x100000},
    };
    for (const auto& [base, size] : windows)
    {
        // Unicorn keeps the raw pointer to each Window. Holding them by unique_ptr keeps those
        // addresses valid when the vector grows.
        windows_.push_back(std::make_unique<Window>(Window{this, base}));
        check(uc_mmio_map(uc_, base, size, read, windows_.back().get(), write, windows_.back().get()), "MMIO");
    }
    uc_hook hook;
    auto block = [](uc_engine*, uint64_t address, uint32_t size, void* user) {
        static_cast<CortexM3*>(user)->onBlock(static_cast<uint32_t>(address), size);
    };
    // A start above the end (1, 0) makes the hook cover all addresses. The unary plus turns the
    // captureless lambda into a plain function pointer.
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(+block), this, 1, 0), "block hook");

    auto unmapped = [](uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* user) -> bool {
        const char* what = type == UC_MEM_FETCH_UNMAPPED ? "an instruction fetch from "
                           : type == UC_MEM_WRITE_UNMAPPED ? "a write of "
                                                           : "a read of ";
        static_cast<CortexM3*>(user)->failLater(what + hex(static_cast<uint32_t>(address)) + " that nothing answers");
        // False leaves the access unresolved, so the emulator stops with an error. run() looks at
        // fault_ before that error, so the message recorded here is the one reported.
        return false;
    };
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(+unmapped), this, 1, 0),
          "unmapped hook");

    board_.setMemory(*ram_);
    firmware_.resetMemory = [this] { reset(); };
    firmware_.main = [this] { return run(); };
    board_.loadFirmware(firmware_);
}

CortexM3::~CortexM3()
{
    // The engine goes first, while flash_ and ram_, whose buffers it has mapped, still exist;
    // members are destroyed after this body.
    if (uc_)
        uc_close(uc_);
}

uint32_t CortexM3::reg(int id) const
{
    uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return value;
}

void CortexM3::setReg(int id, uint32_t value) { uc_reg_write(uc_, id, &value); }

bool CortexM3::readRam(uint32_t address, uint32_t& value) const { return ram_->read(address, 4, value); }

bool CortexM3::writeRam(uint32_t address, uint32_t value) { return ram_->write(address, 4, value); }

// Looks in RAM, then in program flash, and gives 0 for an address in neither, so callers cannot
// tell a miss from a stored zero.
uint32_t CortexM3::readWord(uint32_t address) const
{
    uint32_t value = 0;
    if (readRam(address, value))
        return value;
    if (address - kFlashBase <= kProgramSize - 4)
        std::memcpy(&value, &flash_[address - kFlashBase], 4);
    return value;
}

void CortexM3::reset()
{
    std::fill(ram_->bytes.begin(), ram_->bytes.end(), 0);
    // Painted, so that the deepest the stack ever reached shows afterwards.
    if (stackLimit_ && stackTop_)
        for (uint32_t a = *stackLimit_; a < *stackTop_; a += 4)
            writeRam(a, kStackPaint);
    // The vector table begins with the initial stack pointer, followed by the reset handler. Bit 0
    // of the handler only marks Thumb code; it is dropped here and set again when run() starts the
    // emulator.
    setReg(UC_ARM_REG_SP, readWord(kFlashBase));
    setReg(UC_ARM_REG_PC, readWord(kFlashBase + 4) & ~1u);
    setReg(UC_ARM_REG_PRIMASK, 0);
    previous_ = nullptr;
    fetch_ = CostModel::afterException(reg(UC_ARM_REG_PC));
}

// ---- running ------------------------------------------------------------------------

int CortexM3::run()
{
    // Plans the first horizon before any block runs.
    syncTime();
    for (;;)
    {
        const uint32_t pc = reg(UC_ARM_REG_PC);
        const uc_err err = uc_emu_start(uc_, pc | 1u, 0xFFFFFFFF, 0, 0);
        // A parked exception comes before fault_ and the emulator's own error code, and is cleared
        // before it is rethrown so that a later run starts without it.
        if (failure_)
        {
            auto failure = failure_;
            failure_ = nullptr;
            std::rethrow_exception(failure);
        }
        if (!fault_.empty())
            fail(fault_);
        const uint32_t stopped = reg(UC_ARM_REG_PC);
        // The last block may have changed PRIMASK with no further block to notice it, and
        // acceptNext() below depends on the mask.
        syncPrimask();
        // A handler returns by branching to an EXC_RETURN value, which shows up as an exception
        // with the PC up there. The PC may lack bit 0, so 0xFFFFFFF8 becomes 0xFFFFFFF9 again.
        const bool returned = err == UC_ERR_EXCEPTION && stopped >= 0xFFFFFFF0;
        if (returned)
            returnFromException(stopped | 1u);
        else if (err == UC_ERR_INSN_INVALID && (readWord(stopped - 2) & 0xFFFF) == kYield)
        {
            // The spin-wait hint: nothing can change before the next event.
            syncTime();
            board_.cpuYield();
            planHorizon();
        }
        else if (err != UC_ERR_OK)
            fail(std::string("the image faulted (") + uc_strerror(err) + ")");
        // An exception accepted right after a return is tail-chained: the frame has been popped
        // and is pushed again, but only the shorter cost is charged.
        const int exception = board_.interrupts().acceptNext();
        if (exception >= 0)
            enterException(exception, returned);
        else if (returned)
            cycles_ += CostModel::kExceptionReturn;
    }
}

CortexM3::CachedBlock& CortexM3::blockAt(uint32_t address, uint32_t size)
{
    const bool flash = address - kFlashBase < kProgramSize;
    // Thumb code lies on even addresses, so flash offset 0x100 uses slot 0x80. Code elsewhere,
    // such as in RAM, goes into the map.
    std::unique_ptr<CachedBlock>& cached = flash ? flashBlocks_[(address - kFlashBase) / 2] : otherBlocks_[address];
    // A block can start at a known address with another length; the cached decoding and cycles
    // would not fit it.
    if (!cached || cached->size != size)
    {
        std::vector<uint8_t> code(size);
        uc_mem_read(uc_, address, code.data(), size);
        auto fresh = std::make_unique<CachedBlock>(CostModel::Block(code.data(), address, size));
        if (cached)
        {
            // Every pointer to the old block must be moved or dropped before the assignment below
            // destroys it.
            fresh->time = cached->time; // the same function's
            if (profiled_ == cached.get())
                profiled_ = fresh.get();
            if (previous_ == cached.get())
                previous_ = nullptr;
            forgetSuccessors();
        }
        cached = std::move(fresh);
    }
    return *cached;
}

void CortexM3::forgetSuccessors()
{
    for (auto& b : flashBlocks_)
        if (b)
            b->successor = nullptr;
    for (auto& [address, b] : otherBlocks_)
        b->successor = nullptr;
}

void CortexM3::onBlock(uint32_t address, uint32_t size)
{
    // The hook fires before the block executes, so what the previous block did to PRIMASK and SP
    // can only be seen now.
    CostModel::Fetch entry = fetch_;
    if (previous_)
    {
        // Falling through keeps the fetch state. After a block at 0x08000100 of 8 bytes,
        // 0x08000108 is a fall-through, unless that block ends in an unconditional branch, which
        // refills even when it targets the next address.
        if (address != previous_->end || previous_->alwaysTaken)
            entry = CostModel::afterTakenBranch(previous_->branchAt, address);
        if (previous_->touchesPrimask)
            syncPrimask();
        if (previous_->touchesStack)
            checkStack(reg(UC_ARM_REG_SP));
    }
    // The guess holds only if size and start both match; otherwise the block is looked up or
    // decoded.
    CachedBlock* next = previous_ ? previous_->successor : nullptr;
    CachedBlock& current =
        next && next->size == size && next->end - size == address ? *next : blockAt(address, size);
    const CostModel::Outcome outcome = current.outcome(entry);
    fetch_ = outcome.next;
    // Must come before the block's cycles and instructions are added, so that everything up to
    // this point is charged to what ran before.
    if (observing_)
        observe(current, address);
    // Tested again because blockAt() clears previous_ when it replaces that very block.
    if (previous_)
        previous_->successor = &current;
    previous_ = &current;
    cycles_ += outcome.cycles;
    instructions_ += current.instructions;
    if (cycles_ >= horizon_)
        try
        {
            syncTime();
        }
        catch (...)
        {
            failure_ = std::current_exception();
            uc_emu_stop(uc_);
            return;
        }
    // The block still runs; the exception is entered after it. Only the board's turns and
    // the mask change what is due.
    if (preemptionMayBeDue_ && (preemptionMayBeDue_ = false, board_.interrupts().preemptionDue()))
        uc_emu_stop(uc_);
}

Picos CortexM3::virtualNow() const
{
    // The board's clock lags by the cycles not yet charged.
    return board_.now() + cyclesToPicos(cycles_ - chargedCycles_, CostModel::kCoreHz);
}

void CortexM3::observe(CachedBlock& block, uint32_t address)
{
    if (profiling_)
    {
        const Picos now = virtualNow();
        if (profiled_)
            profiled_->time += now - profileStamp_;
        profiled_ = &block;
        profileStamp_ = now;
    }
    if (regionEntries_.empty())
        return;
    if (block.region == CachedBlock::kUnresolved)
    {
        const auto found = std::find(regionEntries_.begin(), regionEntries_.end(), address);
        block.region = found == regionEntries_.end() ? -1 : static_cast<int>(found - regionEntries_.begin());
    }
    // Quick way out for blocks that neither enter a watched region nor sit at the innermost return
    // address.
    if (address != returnTo_ && block.region < 0)
        return;
    const Picos now = virtualNow();
    // Several frames can share a return address when one watched function tail-calls another, and
    // they all end here. The first charge moves the stamp, so the outer ones get no extra time.
    while (!frames_.empty() && address == frames_.back().returnTo)
    {
        chargeRegion(now);
        frames_.pop_back();
    }
    if (block.region >= 0)
    {
        chargeRegion(now);
        frames_.push_back({static_cast<size_t>(block.region), reg(UC_ARM_REG_LR) & ~1u});
        regions_[static_cast<size_t>(block.region)].calls++;
    }
    returnTo_ = frames_.empty() ? kNoReturn : frames_.back().returnTo;
}

// Time goes to the innermost watched region alone, not to its callers. With no frame open it goes
// to the extra last entry, which collects everything outside.
void CortexM3::chargeRegion(Picos now)
{
    // The instructions of this block are the next region's.
    Region& region = regions_[frames_.empty() ? regionEntries_.size() : frames_.back().region];
    region.time += now - regionStamp_;
    region.instructions += instructions_ - regionInstructions_;
    regionStamp_ = now;
    regionInstructions_ = instructions_;
}

void CortexM3::startProfile()
{
    profiling_ = observing_ = true;
    profiled_ = nullptr;
}

std::vector<FunctionTime> CortexM3::profile() const
{
    std::map<std::string, Picos> byName;
    auto add = [&](const CachedBlock& b) {
        // The block still running has not been credited yet; its share is added to the result
        // without changing any state.
        const Picos running = &b == profiled_ ? virtualNow() - profileStamp_ : 0;
        if (b.time + running > 0)
            byName[image_.holder(b.block.address).value_or(kOutsideSymbols)] += b.time + running;
    };
    for (const auto& b : flashBlocks_)
        if (b)
            add(*b);
    for (const auto& [address, b] : otherBlocks_)
        add(*b);
    std::vector<FunctionTime> functions;
    // Rounds to the nearest cycle: one cycle at 72 MHz, cut to 13888 ps, would otherwise convert
    // to 0. The product needs 128 bits, as 64 overflow after about a quarter of a second.
    for (const auto& [name, time] : byName)
        functions.push_back({name, static_cast<uint64_t>((static_cast<unsigned __int128>(time) * CostModel::kCoreHz +
                                                          kPicosPerSecond / 2) /
                                                         kPicosPerSecond)});
    return functions;
}

void CortexM3::watchRegions(const std::vector<uint32_t>& entries)
{
    regionEntries_.clear();
    for (uint32_t e : entries)
        regionEntries_.push_back(e & ~1u);
    regions_.assign(entries.size() + 1, Region{});
    frames_.clear();
    regionStamp_ = virtualNow();
    regionInstructions_ = instructions_;
    returnTo_ = kNoReturn;
    observing_ = true;
    // Cached indices refer to the previous list of entries, so each block has to be looked up
    // again.
    for (auto& b : flashBlocks_)
        if (b)
            b->region = CachedBlock::kUnresolved;
    for (auto& [address, b] : otherBlocks_)
        b->region = CachedBlock::kUnresolved;
}

const std::vector<CortexM3::Region>& CortexM3::regions()
{
    // Brings the open region up to date first; the stamp moves along, so repeated calls count
    // nothing twice.
    if (!regions_.empty())
        chargeRegion(virtualNow());
    return regions_;
}

void CortexM3::syncTime()
{
    // Picoseconds per cycle as a fraction in lowest terms (125000 / 9 at 72 MHz), so that
    // 64 bits hold the products and no fraction of a cycle is lost between syncs.
    constexpr uint64_t kDivisor = std::gcd(kPicosPerSecond, uint64_t{CostModel::kCoreHz});
    constexpr uint64_t kPicosNum = kPicosPerSecond / kDivisor;
    constexpr uint64_t kPicosDen = CostModel::kCoreHz / kDivisor;
    // At 72 MHz one cycle owes 125000 / 9, that is 13888 ps with remainder 8; the next owes 125008
    // / 9, 13889 ps with remainder 7. Nine cycles come to exactly 125000 ps.
    const uint64_t owed = (cycles_ - chargedCycles_) * kPicosNum + picoRemainder_;
    chargedCycles_ = cycles_;
    picoRemainder_ = owed % kPicosDen;
    board_.cpuExecute(owed / kPicosDen);
    planHorizon();
}

void CortexM3::planHorizon()
{
    preemptionMayBeDue_ = true; // the board had a turn
    constexpr Picos kStretch = cyclesToPicos(kLongestStretch, CostModel::kCoreHz);
    const Picos horizon = board_.cpuHorizon();
    const Picos now = board_.now();
    // Comparing first avoids an unsigned wrap when the horizon has passed. The cap of one
    // millisecond also keeps the product below within 64 bits.
    const Picos ahead = horizon <= now ? 0 : std::min(horizon - now, kStretch);
    // Rounded up so that the event is reached, not just missed: 1 µs ahead gives 72 + 1 cycles.
    // With nothing ahead, horizon_ equals cycles_ and the next block syncs at once.
    horizon_ = cycles_ + ahead * CostModel::kCoreHz / kPicosPerSecond + (ahead > 0 ? 1 : 0);
}

void CortexM3::syncPrimask()
{
    const bool masked = reg(UC_ARM_REG_PRIMASK) & 1u;
    if (masked != board_.interrupts().primask())
    {
        board_.interrupts().setPrimask(masked);
        // Unmasking can make an interrupt due that was already pending.
        preemptionMayBeDue_ = true;
    }
}

void CortexM3::checkStack(uint32_t sp)
{
    if (stackLimit_ && sp < *stackLimit_ && sp >= kRamBase)
        failLater("the stack ran below its region (SP " + hex(sp) + ")");
}

// ---- the bus ------------------------------------------------------------------------

uint32_t CortexM3::busRead(uint32_t address, unsigned bytes)
{
    // After an error the emulator may still finish part of the block; those accesses must not
    // reach the board.
    if (failure_ || !fault_.empty())
        return 0;
    try
    {
        // Brings the board up to date before the device is touched. The whole block was charged on
        // entry, so the access is seen with all of its cycles spent.
        syncTime();
        if (!board_.bus().find(address))
        {
            failLater("a read of " + hex(address) + " that nothing answers");
            return 0;
        }
        const uint32_t value = board_.cpuRead(address, bytes);
        planHorizon(); // a model may have scheduled something sooner
        return value;
    }
    catch (...)
    {
        failure_ = std::current_exception();
        uc_emu_stop(uc_);
        return 0;
    }
}

void CortexM3::busWrite(uint32_t address, uint32_t value, unsigned bytes)
{
    if (failure_ || !fault_.empty())
        return;
    try
    {
        syncTime();
        if (!board_.bus().find(address))
        {
            failLater("a write of " + hex(address) + " that nothing answers");
            return;
        }
        board_.cpuWrite(address, value, bytes);
        planHorizon();
    }
    catch (...)
    {
        failure_ = std::current_exception();
        uc_emu_stop(uc_);
    }
}

// ---- exceptions -----------------------------------------------------------------------

void CortexM3::enterException(int number, bool tailChained)
{
    const int saved[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                         UC_ARM_REG_R12, UC_ARM_REG_LR, UC_ARM_REG_PC};
    const uint32_t sp = reg(UC_ARM_REG_SP);
    const uint32_t xpsr = reg(UC_ARM_REG_XPSR);
    const bool realign = sp & 4u;
    // Eight words, aligned down to 8 bytes: SP 0x20001004 gives frame 0x20000FE0. Bit 9 of the
    // stacked xPSR records the 4 bytes of padding, so the return can restore 0x20001004.
    const uint32_t frame = (sp - 32) & ~7u;
    checkStack(frame);
    // checkStack() only records the fault, and no emulation is running here to be stopped, so it
    // is raised before anything is written below the limit.
    if (!fault_.empty())
        fail(fault_);
    for (int i = 0; i < 7; i++)
        if (!writeRam(frame + 4 * i, reg(saved[i])))
            fail("exception entry with SP " + hex(sp) + " outside RAM");
    writeRam(frame + 28, xpsr | (realign ? 1u << 9 : 0u));
    const uint32_t vector = readWord(kFlashBase + 4 * static_cast<uint32_t>(number)) & ~1u;
    if (defaultHandler_ && vector == *defaultHandler_)
        fail("exception " + std::to_string(number) + " was taken and has no handler; the chip would hang here");
    setReg(UC_ARM_REG_SP, frame);
    // A nonzero exception number in the low nine bits means that a handler was interrupted.
    setReg(UC_ARM_REG_LR, (xpsr & 0x1FF) ? kExcReturnHandler : kExcReturnThread);
    // Thumb state, the exception number, no IT block carried into the handler.
    setReg(UC_ARM_REG_XPSR, kThumbState | static_cast<uint32_t>(number));
    setReg(UC_ARM_REG_PC, vector);
    // Straight from one handler into the next, the chip keeps the frame stacked.
    cycles_ += tailChained ? CostModel::kTailChain : CostModel::kExceptionEntry;
    // The handler was not reached by a branch, so it must not be costed as one or linked as the
    // interrupted block's successor.
    previous_ = nullptr;
    fetch_ = CostModel::afterException(vector);
    preemptionMayBeDue_ = true;
}

void CortexM3::returnFromException(uint32_t excReturn)
{
    if (excReturn != kExcReturnThread && excReturn != kExcReturnHandler)
        fail("exception return to " + hex(excReturn) + ", which this core does not use");
    const int restored[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                            UC_ARM_REG_R12, UC_ARM_REG_LR, UC_ARM_REG_PC};
    const uint32_t frame = reg(UC_ARM_REG_SP);
    uint32_t word = 0;
    for (int i = 0; i < 7; i++)
    {
        if (!readRam(frame + 4 * i, word))
            fail("exception return with SP " + hex(frame) + " outside RAM");
        setReg(restored[i], i == 6 ? word & ~1u : word);
    }
    uint32_t xpsr = 0;
    readRam(frame + 28, xpsr);
    // Bit 9 belongs to the stacked copy only. The rest brings back the flags, the IT state and the
    // interrupted code's exception number.
    setReg(UC_ARM_REG_XPSR, xpsr & ~(1u << 9));
    setReg(UC_ARM_REG_SP, frame + 32 + ((xpsr >> 9) & 1u) * 4);
    board_.interrupts().returnFromException();
    preemptionMayBeDue_ = true;
    previous_ = nullptr;
    fetch_ = CostModel::afterException(reg(UC_ARM_REG_PC));
}

// ---- faults and figures -----------------------------------------------------------

void CortexM3::failLater(const std::string& what)
{
    // The first fault is kept, since later ones may merely follow from it.
    if (fault_.empty())
        fault_ = what;
    uc_emu_stop(uc_);
}

void CortexM3::fail(const std::string& what)
{
    const std::string message = "the image stopped: " + what + "; PC " + image_.describe(reg(UC_ARM_REG_PC)) +
                                ", LR " + image_.describe(reg(UC_ARM_REG_LR));
    fault_.clear();
    throw BoardFault(message);
}

std::optional<CortexM3::Use> CortexM3::stackUse() const
{
    if (!stackLimit_ || !stackTop_)
        return std::nullopt;
    uint32_t a = *stackLimit_;
    // The first word without paint marks the deepest use: in a region of 0x400 bytes, a change
    // 0x100 above the limit means 0x300 used.
    while (a < *stackTop_ && readWord(a) == kStackPaint)
        a += 4;
    return Use{*stackTop_ - a, *stackTop_ - *stackLimit_};
}

std::optional<CortexM3::Use> CortexM3::heapUse() const
{
    if (!heapStart_ || !heapEnd_ || !heapPointer_)
        return std::nullopt;
    const uint32_t end = readWord(*heapPointer_);
    // A zero pointer means the heap has not been used yet; subtracting from it would wrap.
    return Use{end == 0 ? 0 : end - *heapStart_, *heapEnd_ - *heapStart_};
}
} // namespace vboard
