#pragma once

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup.h"
#include "core/bus.h"
#include "debug_port.h"
#include "flash.h"
#include "fsmc.h"
#include "gpio.h"
#include "interrupts.h"
#include "core/memory.h"
#include "rcc.h"
#include "core/scheduler.h"
#include "systick.h"

namespace vboard
{
class FirmwareThread;
class MappedFlash;
class WallClock;

// Thrown through the firmware when the board loses power or is switched off, so that
// the firmware's stack unwinds the way a reset discards it.
class PowerOff : public std::exception
{
public:
    explicit PowerOff(std::string reason) : reason_(std::move(reason)) {}
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// Thrown when fatal faults are asked for and the firmware misuses the hardware.
class BoardFault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the host back end (or an emulated core) hands the board: the firmware's reset
// and exception entries.
struct FirmwareImage
{
    std::function<void()> resetMemory; // initialised data restored, the rest zeroed, constructors run
    std::function<int()> main;
    // The vector table, by exception number; empty when the firmware takes its
    // exceptions itself (InterruptController::acceptNext).
    std::function<void(int number)> exception;
};

// What survives a power cycle: the flash array and, while the battery holds, the
// backup registers.
struct PersistentState
{
    std::vector<uint8_t> flash;               // Flash::kSize bytes; empty means erased
    std::array<uint16_t, BackupDomain::kRegisters> backup{};
};

struct BoardOptions
{
    const FirmwareImage* firmware = nullptr;
    std::optional<PersistentState> state;
    bool realTime = false;       // pace virtual time to the wall clock
    bool faultsAreFatal = false; // throw BoardFault instead of only reporting
    bool quietFaults = false;    // do not print faults on standard error
};

// A chip model on the board. Models attach to the bus and the pins in their constructor.
class Device
{
public:
    virtual ~Device() = default;
};

// The virtual board: the microcontroller's core peripherals and the chips around it,
// in deterministic virtual time. Constructing it is switching the power on; the host
// back end reaches it through current().
class Board
{
public:
    static constexpr Picos kBusAccessTime = 42 * kPicosPerNano;
    // One turn of a loop counting the SysTick counter on the chip: the load from the core's
    // private bus, the step modulo the reload and its sum, the compare and the taken branch
    // with the flash wait states.
    static constexpr Picos kCounterPollTime = cyclesToPicos(12, Rcc::kCoreHz);

    explicit Board(BoardOptions options = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Inline: the firmware reaches the board on every register access.
    static Board& current()
    {
        if (!current_)
            noBoard();
        return *current_;
    }

    Scheduler& scheduler() { return scheduler_; }
    Picos now() const { return scheduler_.now(); }
    Bus& bus() { return bus_; }
    InterruptController& interrupts() { return interrupts_; }
    Rcc& rcc() { return rcc_; }
    GpioPort& gpio(char port);
    Flash& flash() { return *flash_; }
    BackupDomain& backup() { return backup_; }
    DebugPort& debug() { return debug_; }
    Fsmc& fsmc() { return fsmc_; }
    // The RAM that DMA reaches; the host's own memory unless a core brings its own.
    Memory& memory() { return *memory_; }
    void setMemory(Memory& memory) { memory_ = &memory; }
    // Loads firmware after power-on, in place of BoardOptions::firmware (reset included).
    void loadFirmware(const FirmwareImage& firmware);

    template <typename T, typename... Args>
    T& add(Args&&... args)
    {
        auto device = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *device;
        devices_.push_back(std::move(device));
        return ref;
    }
    template <typename T>
    T* find()
    {
        for (auto& d : devices_)
            if (auto* t = dynamic_cast<T*>(d.get()))
                return t;
        return nullptr;
    }

    // Grows with every write of a clock gate or a pin's configuration, for models that keep
    // what the settings imply instead of checking them on every access.
    uint32_t settingWrites() const { return settingWrites_; }
    void noteSettingWrite() { settingWrites_++; }

    // Reports a misuse of the hardware loudly: kept in faults(), printed, or thrown.
    void fault(const std::string& message);
    const std::vector<std::string>& faults() const { return faults_; }
    [[noreturn]] void powerCut(const std::string& reason);
    PersistentState persistentState() const;

    // ---- what the firmware's instructions cost ---------------------------------------
    uint32_t cpuRead(uint32_t address, unsigned bytes);
    // A read of the SysTick counter by the native firmware, whose own instructions cost
    // nothing: it pays the whole turn of the loop that counts the counter on the chip.
    // A busy wait reads it thousands of times per millisecond; until the next event or the
    // end of the run's slice only time moves, so a value that moved costs its time alone.
    uint32_t nativeCounterRead()
    {
        const Picos end = now() + kCounterPollTime;
        if (end < cpuHorizon() && !wallClock_)
        {
            const uint32_t value = sysTick_.currentAt(end);
            if (value != lastCounterRead_)
            {
                scheduler_.moveTo(end);
                idleReads_ = 0;
                lastCounterRead_ = value;
                interrupts_.dispatch();
                return value;
            }
        }
        return readCounter(kCounterPollTime);
    }
    void cpuWrite(uint32_t address, uint32_t value, unsigned bytes);
    void cpuCost(Picos duration);
    void cpuYield();
    void cpuSetPrimask(bool masked);
    // Moves virtual time to `target` (if later), running events and interrupts on the way.
    void advanceTo(Picos target);
    // Time spent executing: cpuCost, and the run pauses here when its slice is over.
    void cpuExecute(Picos duration);
    // How far an emulated core may run before it must call cpuExecute: the next event
    // or the end of the current slice.
    Picos cpuHorizon() const { return std::min(scheduler_.nextEventTime(), runTarget_); }

    // ---- running the firmware's main on its own thread ---------------------------------
    void boot();
    bool running() const;
    void runFor(Picos duration);
    // With real-time pacing: paces from now on, so that a while of standing still is not
    // caught up afterwards.
    void restartPacing();
    // Runs until `done()` holds (checked at every event and access) or `limit` has passed;
    // true when it held.
    bool runUntil(const std::function<bool()>& done, Picos limit);
    // Switches the power off: the firmware stops where it is.
    void powerOff();
    // Why the firmware stopped by itself (a power cut), or empty while it runs.
    const std::string& stopReason() const { return stopReason_; }

private:
    // Only the end of the slice or a condition to watch can pause the firmware (a stop is
    // asked for while it is paused), so most accesses test two words and go on.
    void checkpoint()
    {
        if (firmwareThread_ && (now() >= runTarget_ || stopWhen_))
            checkpointOnThread();
    }
    [[noreturn]] static void noBoard();
    void checkpointOnThread();
    uint32_t readCounter(Picos cost);
    void noteRead(uint32_t address, uint32_t value);
    void noteActivity() { idleReads_ = 0; recentCount_ = 0; }

    static inline Board* current_ = nullptr;
    BoardOptions options_;
    Scheduler scheduler_;
    Bus bus_;
    InterruptController interrupts_{*this};
    Rcc rcc_{*this};
    SysTickTimer sysTick_{*this};
    std::vector<std::unique_ptr<GpioPort>> ports_;
    std::unique_ptr<MappedFlash> flashMemory_;
    std::unique_ptr<Flash> flash_;
    BackupDomain backup_{*this};
    DebugPort debug_;
    Fsmc fsmc_{*this};
    HostMemory hostMemory_;
    Memory* memory_ = &hostMemory_;
    std::unique_ptr<BusDevice> afio_;
    std::unique_ptr<WallClock> wallClock_;
    std::unique_ptr<FirmwareThread> firmwareThread_;
    std::vector<std::string> faults_;
    std::string stopReason_;
    std::function<bool()> stopWhen_;
    Picos runTarget_ = Scheduler::kNever;
    unsigned idleReads_ = 0;
    uint32_t settingWrites_ = 0;
    uint32_t lastCounterRead_ = ~0u;
    std::array<std::pair<uint32_t, uint32_t>, 8> recentReads_{};
    unsigned recentCount_ = 0;
    std::vector<std::unique_ptr<Device>> devices_; // last: models go before the core
};
} // namespace vboard
