#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mcu/board.h"
#include "cost_model.h"
#include "elf_image.h"
#include "flat_profile.h"

struct uc_struct;

namespace vboard
{
// The STM32F103's Cortex-M3 running a firmware image (Unicorn) on the board: code from
// the image in flash, the storage section and every peripheral and core register
// through the board's bus, 48 KB of RAM that DMA reaches too. The exception logic is
// ours: the board's InterruptController decides, this core stacks, fetches the vector
// and unstacks. Virtual time comes from the cost model, block by block.
//
// Adding it to a board (board.add<CortexM3>(image)) loads the image and resets the
// core; board.boot() runs it. A fault of the image (an exception it has no handler for,
// an access nobody answers, an undefined instruction, the stack below its region) stops
// the run with a BoardFault naming PC and LR.
class CortexM3 : public Device
{
public:
    static constexpr uint32_t kFlashBase = 0x08000000;
    static constexpr uint32_t kProgramSize = 0x20000; // below the storage section
    static constexpr uint32_t kRamBase = 0x20000000;
    static constexpr uint32_t kRamSize = 48 * 1024;
    static constexpr uint32_t kStackPaint = 0xC5C5C5C5;

    CortexM3(Board& board, const ElfImage& image);
    ~CortexM3() override;
    CortexM3(const CortexM3&) = delete;
    CortexM3& operator=(const CortexM3&) = delete;

    const ElfImage& image() const { return image_; }
    uint64_t instructions() const { return instructions_; }
    uint64_t cycles() const { return cycles_; }

    // From now on, the virtual time of each block (its cycles, its bus accesses and the
    // waits it ended in), for profile(): a line per function of the image's symbols.
    void startProfile();
    std::vector<FunctionTime> profile() const;
    static constexpr const char* kOutsideSymbols = "(outside every symbol)";

    // Virtual time and instructions inside calls of the functions at `entries`, each
    // charged to the innermost call under way (callees and interrupts included); the
    // element after the entries' is the time outside all of them.
    struct Region
    {
        uint64_t calls = 0;
        uint64_t instructions = 0;
        Picos time = 0;
    };
    void watchRegions(const std::vector<uint32_t>& entries);
    const std::vector<Region>& regions();

    struct Use
    {
        uint32_t used;
        uint32_t size;
    };
    // From the painted stack and the image's heap pointer; empty without their symbols.
    std::optional<Use> stackUse() const;
    std::optional<Use> heapUse() const;

private:
    class Ram;
    struct Window;
    struct CachedBlock;

    void reset();
    int run();
    void onBlock(uint32_t address, uint32_t size);
    uint32_t busRead(uint32_t address, unsigned bytes);
    void busWrite(uint32_t address, uint32_t value, unsigned bytes);
    CachedBlock& blockAt(uint32_t address, uint32_t size);
    void observe(CachedBlock& block, uint32_t address);
    void forgetSuccessors();
    void chargeRegion(Picos now);
    Picos virtualNow() const;
    void syncTime();
    void planHorizon();
    void syncPrimask();
    void checkStack(uint32_t sp);
    void enterException(int number, bool tailChained);
    void returnFromException(uint32_t excReturn);
    [[noreturn]] void fail(const std::string& what);
    void failLater(const std::string& what); // from inside the emulation: stops it
    uint32_t reg(int id) const;
    void setReg(int id, uint32_t value);
    uint32_t readWord(uint32_t address) const; // RAM or program flash
    bool readRam(uint32_t address, uint32_t& value) const;
    bool writeRam(uint32_t address, uint32_t value);

    Board& board_;
    ElfImage image_;
    FirmwareImage firmware_;
    uc_struct* uc_ = nullptr;
    std::vector<uint8_t> flash_;
    std::unique_ptr<Ram> ram_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::optional<uint32_t> stackTop_, stackLimit_, heapStart_, heapEnd_, heapPointer_, defaultHandler_;

    std::vector<std::unique_ptr<CachedBlock>> flashBlocks_; // by halfword of program flash
    std::unordered_map<uint32_t, std::unique_ptr<CachedBlock>> otherBlocks_;
    CachedBlock* previous_ = nullptr; // none after a reset or an exception's entry or return
    CostModel::Fetch fetch_ = 0;            // for the next block when it falls through, or follows none

    bool observing_ = false; // profiling or watching regions
    bool profiling_ = false;
    CachedBlock* profiled_ = nullptr; // the block whose time runs
    Picos profileStamp_ = 0;
    struct Frame
    {
        size_t region;
        uint32_t returnTo;
    };
    std::vector<uint32_t> regionEntries_;
    std::vector<Region> regions_;
    std::vector<Frame> frames_;
    Picos regionStamp_ = 0;
    uint64_t regionInstructions_ = 0;
    static constexpr uint32_t kNoReturn = 1; // no block starts at an odd address
    uint32_t returnTo_ = kNoReturn;          // of the innermost watched call

    uint64_t instructions_ = 0;
    uint64_t cycles_ = 0;
    uint64_t chargedCycles_ = 0;
    uint64_t picoRemainder_ = 0;
    uint64_t horizon_ = 0; // cycles_ at which the board must hear from the core
    bool preemptionMayBeDue_ = true;
    std::exception_ptr failure_;
    std::string fault_;
};
} // namespace vboard
