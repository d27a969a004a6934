/*
 * Assembles the chip and moves its virtual time. The constructor maps the peripherals on the bus;
 * the firmware's accesses then arrive through cpuRead and cpuWrite, which pay their time in
 * advanceTo, reach the device, dispatch interrupts and end at a checkpoint. boot gives the
 * firmware's main its own thread, and runFor and runUntil hand control to it until
 * checkpointOnThread pauses it at runTarget_ or because stopWhen_ holds.
 */
#include "board.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/firmware_thread.h"
#include "core/mapped_flash.h"
#include "core/wall_clock.h"

namespace vboard
{
namespace
{
// The alternate-function and remap registers: kept, not acted on.
class Afio : public BusDevice
{
public:
    explicit Afio(Board& board) : board_(board) {}
    uint32_t read(uint32_t offset, unsigned) override
    {
        // The seven words cover offsets 0x00 to 0x1B; the rest of the 0x400 window reads 0 and
        // ignores writes.
        return board_.rcc().require(Clock::Afio, "AFIO") && offset < sizeof regs_ ? regs_[offset / 4] : 0;
    }
    void write(uint32_t offset, uint32_t value, unsigned) override
    {
        if (board_.rcc().require(Clock::Afio, "AFIO") && offset < sizeof regs_)
            regs_[offset / 4] = value;
    }

private:
    Board& board_;
    uint32_t regs_[7] = {};
};

struct PortInfo
{
    char name;
    uint32_t base;
    Clock clock;
};
// Must stay in letter order without gaps, because gpio() finds a port by its distance from 'A'.
constexpr PortInfo kPorts[] = {
    {'A', 0x40010800, Clock::GpioA}, {'B', 0x40010C00, Clock::GpioB}, {'C', 0x40011000, Clock::GpioC},
    {'D', 0x40011400, Clock::GpioD}, {'E', 0x40011800, Clock::GpioE}, {'F', 0x40011C00, Clock::GpioF},
    {'G', 0x40012000, Clock::GpioG},
};
} // namespace

Board::Board(BoardOptions options) : options_(std::move(options))
{
    if (current_)
        throw std::logic_error("only one virtual board can be powered at a time");

    for (const PortInfo& p : kPorts)
    {
        ports_.push_back(std::make_unique<GpioPort>(*this, p.name, p.base, p.clock));
        bus_.map(p.base, 0x400, *ports_.back(), std::string("GPIO") + p.name);
    }
    static_assert(MappedFlash::kArraySize == Flash::kSize, "one flash array");
    flashMemory_ = std::make_unique<MappedFlash>();
    flash_ = std::make_unique<Flash>(*this, flashMemory_->cells());
    // Without a saved image the array starts erased, which for flash means all ones. A saved one
    // must hold Flash::kSize bytes, since that many are copied.
    if (options_.state && !options_.state->flash.empty())
        std::memcpy(flash_->cells(), options_.state->flash.data(), Flash::kSize);
    else
        std::memset(flash_->cells(), 0xFF, Flash::kSize);
    if (options_.state)
        for (int n = 1; n <= BackupDomain::kRegisters; n++)
            backup_.setData(n, options_.state->backup[n - 1]);

    afio_ = std::make_unique<Afio>(*this);
    bus_.map(0x40010000, 0x400, *afio_, "AFIO");
    bus_.map(Rcc::kBase, 0x400, rcc_, "RCC");
    bus_.map(Flash::kInterfaceBase, 0x400, flash_->interfaceRegisters(), "FLASH interface");
    bus_.map(Flash::kBase, Flash::kSize, flash_->array(), "flash array");
    bus_.map(BackupDomain::kPwrBase, 0x400, backup_.pwrRegisters(), "PWR");
    bus_.map(BackupDomain::kDbpBitBand, 4, backup_.dbpBitBand(), "PWR DBP bit-band");
    bus_.map(BackupDomain::kBkpBase, 0x400, backup_.bkpRegisters(), "BKP");
    bus_.map(Fsmc::kRegistersBase, 0x1000, fsmc_.registers(), "FSMC registers");
    bus_.map(Fsmc::kRegion1Base, Fsmc::kRegionSize, fsmc_.region1(), "FSMC bank 1 region 1");
    bus_.map(SysTickTimer::kBase, 0x10, sysTick_, "SysTick");
    bus_.map(InterruptController::kNvicBase, nvic::kIp.offset + nvic::kIp.bytes, interrupts_.nvicRegisters(), "NVIC");
    bus_.map(InterruptController::kScbBase, 0x40, interrupts_.scbRegisters(), "SCB");
    bus_.map(DebugPort::kCoreDebugBase, 0x10, debug_.coreDebugRegisters(), "CoreDebug");
    bus_.map(DebugPort::kItmBase, 0x1000, debug_.itmRegisters(), "ITM");

    if (options_.realTime)
        wallClock_ = std::make_unique<WallClock>(scheduler_.now());
    // Set before the firmware is loaded, because resetMemory runs the firmware's constructors and
    // these may reach the board through current().
    current_ = this;
    if (options_.firmware)
        loadFirmware(*options_.firmware);
}

void Board::loadFirmware(const FirmwareImage& firmware)
{
    if (firmwareThread_)
        throw std::logic_error("the firmware is already running");
    // Only the pointer is kept and boot() reads it later, so the image must outlive its use by the
    // board.
    options_.firmware = &firmware;
    interrupts_.setHandler(firmware.exception);
    firmware.resetMemory();
}

Board::~Board()
{
    // The firmware has to stop first: its stack unwinds through code that may still touch devices
    // and current(). So the thread goes before the models, and current_ is cleared last.
    powerOff();
    firmwareThread_.reset();
    devices_.clear();
    current_ = nullptr;
}

void Board::noBoard() { throw std::logic_error("the firmware touched hardware with no virtual board powered"); }

GpioPort& Board::gpio(char port)
{
    const int index = port - 'A';
    if (index < 0 || index >= static_cast<int>(ports_.size()))
        throw std::out_of_range("no GPIO port " + std::string(1, port));
    return *ports_[index];
}

// Returns to the caller unless faults are fatal, so callers need a result to go on with; cpuRead,
// for one, then yields 0. The message is stored before the throw and is in faults() either way.
void Board::fault(const std::string& message)
{
    faults_.push_back(message);
    if (!options_.quietFaults)
        std::fprintf(stderr, "virtual board fault at %.6f s: %s\n", toSeconds(now()), message.c_str());
    if (options_.faultsAreFatal)
        throw BoardFault(message);
}

void Board::powerCut(const std::string& reason)
{
    // Recorded before the throw, so that the handler in boot() finds a reason already there and
    // keeps it.
    stopReason_ = reason;
    throw PowerOff(reason);
}

PersistentState Board::persistentState() const
{
    PersistentState state;
    state.flash.assign(flash_->cells(), flash_->cells() + Flash::kSize);
    state.backup = backup_.registers();
    return state;
}

// ---- instruction costs ------------------------------------------------------------------

void Board::advanceTo(Picos target)
{
    // The comparison is strict: an event due exactly at the target has to run, so that case takes
    // the loop below.
    if (target < scheduler_.nextEventTime() && !wallClock_)
    {
        // No event on the way: only time moves.
        scheduler_.advanceTo(target);
        interrupts_.dispatch();
        return;
    }
    for (;;)
    {
        // Stops at each event on the way: with events at 40 and 70 and a target of 100, the steps
        // are 40, 70 and 100.
        const Picos step = std::min(scheduler_.nextEventTime(), target);
        // An interrupt handler run by dispatch can spend time itself and carry the clock past this
        // step; time must not go back.
        if (step < now())
            break;
        if (wallClock_)
            wallClock_->pace(step);
        scheduler_.advanceTo(step);
        interrupts_.dispatch();
        if (step >= target)
            break;
    }
}

void Board::cpuCost(Picos duration) { advanceTo(now() + duration); }

uint32_t Board::cpuRead(uint32_t address, unsigned bytes)
{
    if (address == SysTickTimer::kCounterAddress)
        return readCounter(kBusAccessTime);
    // The time is paid before the device is asked, so events that fall due during the access have
    // already changed what it returns.
    cpuCost(kBusAccessTime);
    const Bus::Region* region = bus_.find(address);
    uint32_t value = 0;
    if (!region)
    {
        char text[64];
        std::snprintf(text, sizeof text, "read of unmapped address 0x%08X", address);
        fault(text);
    }
    else
        value = region->device->read(address - region->base, bytes);
    // This may skip ahead to the next event, yet the caller still gets the value read before the
    // wait; the following read sees the change.
    noteRead(address, value);
    interrupts_.dispatch();
    checkpoint();
    return value;
}

void Board::cpuWrite(uint32_t address, uint32_t value, unsigned bytes)
{
    cpuCost(kBusAccessTime);
    // A write can change what the registers return, so the polling history gathered so far no
    // longer proves that the firmware is waiting.
    noteActivity();
    const Bus::Region* region = bus_.find(address);
    if (!region)
    {
        char text[64];
        std::snprintf(text, sizeof text, "write of unmapped address 0x%08X", address);
        fault(text);
    }
    else
        region->device->write(address - region->base, value, bytes);
    interrupts_.dispatch();
    checkpoint();
}

uint32_t Board::readCounter(Picos cost)
{
    // A value that moved is news to the firmware; only a counter that stands still can
    // make it wait for an event.
    cpuCost(cost);
    const uint32_t value = sysTick_.current();
    if (value == lastCounterRead_)
        noteRead(SysTickTimer::kCounterAddress, value);
    else
        idleReads_ = 0;
    lastCounterRead_ = value;
    interrupts_.dispatch();
    checkpoint();
    return value;
}

void Board::noteRead(uint32_t address, uint32_t value)
{
    // The firmware polls: the same registers keep giving the same values. Nothing can
    // change before the next event, so the wait is skipped up to it.
    const auto read = std::make_pair(address, value);
    for (unsigned i = 0; i < recentCount_; i++)
        if (recentReads_[i] == read)
        {
            // The first read of a pair only stores it, so a loop on one unchanging register yields
            // at its 65th read. A pair not in the table restarts the count.
            if (++idleReads_ >= 64)
            {
                idleReads_ = 0;
                cpuYield();
            }
            return;
        }
    // A full table is emptied, not rotated, so a loop cycling through more than eight different
    // pairs is not taken for polling.
    if (recentCount_ == recentReads_.size())
        recentCount_ = 0;
    recentReads_[recentCount_++] = read;
    idleReads_ = 0;
}

void Board::cpuYield()
{
    // Whichever comes first ends the wait: with the slice ending at 3 ms and an event at 5 ms,
    // time moves to 3 ms and the checkpoint pauses there. With neither ahead the wait would be
    // endless, so this throws even when faults are not fatal.
    const Picos next = std::min(scheduler_.nextEventTime(), runTarget_);
    if (next == Scheduler::kNever)
        throw BoardFault("the firmware waits for something that can never happen");
    advanceTo(next);
    checkpoint();
}

void Board::cpuSetPrimask(bool masked)
{
    interrupts_.setPrimask(masked);
    checkpoint();
}

void Board::cpuExecute(Picos duration)
{
    cpuCost(duration);
    checkpoint();
}

// ---- the firmware's own thread --------------------------------------------------------

void Board::checkpointOnThread()
{
    // Host code can make accesses too, and pausing or unwinding is only meaningful on the
    // firmware's own stack.
    if (!firmwareThread_->onFirmwareThread())
        return;
    if (firmwareThread_->stopRequested())
        throw PowerOff("switched off");
    if (now() >= runTarget_ || (stopWhen_ && stopWhen_()))
    {
        firmwareThread_->pause();
        // Asked again because a stop is requested while the firmware sits in pause(); without this
        // it would run on after being switched off.
        if (firmwareThread_->stopRequested())
            throw PowerOff("switched off");
    }
}

void Board::boot()
{
    if (!options_.firmware)
        throw std::logic_error("no firmware loaded on the virtual board");
    // The thread object stays after main has ended or the power is off, so a board boots once;
    // another run needs a new Board.
    if (firmwareThread_)
        throw std::logic_error("the firmware is already running");
    const FirmwareImage* image = options_.firmware;
    firmwareThread_ = std::make_unique<FirmwareThread>([this, image] {
        try
        {
            image->main();
            stopReason_ = "the firmware's main returned";
        }
        catch (const PowerOff& off)
        {
            if (stopReason_.empty())
                stopReason_ = off.what();
        }
    });
}

bool Board::running() const { return firmwareThread_ && !firmwareThread_->finished(); }

void Board::runFor(Picos duration)
{
    const Picos target = now() + duration;
    if (!running())
    {
        // With no firmware to spend the time, the caller's thread moves it, and events and
        // interrupts still run.
        advanceTo(target);
        return;
    }
    runTarget_ = target;
    firmwareThread_->resume();
    // Back to no limit, so that accesses and waits outside a slice are not measured against an old
    // target.
    runTarget_ = Scheduler::kNever;
}

void Board::restartPacing()
{
    if (wallClock_)
        wallClock_ = std::make_unique<WallClock>(now());
}

bool Board::runUntil(const std::function<bool()>& done, Picos limit)
{
    if (done())
        return true;
    if (!running())
        return false;
    // The condition is evaluated on the firmware's thread at its checkpoints, so what it refers to
    // must stay valid until resume() returns.
    stopWhen_ = done;
    runTarget_ = now() + limit;
    firmwareThread_->resume();
    stopWhen_ = nullptr;
    runTarget_ = Scheduler::kNever;
    // The run may have ended by the limit or because the firmware stopped, so the condition itself
    // decides the result.
    return done();
}

void Board::powerOff()
{
    if (firmwareThread_)
        firmwareThread_->stop();
}
} // namespace vboard
