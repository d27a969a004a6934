// The emulated core: exception entry and return, priorities, PRIMASK, faults and the
// cost model, on the small programs next to this file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bare_board.h"
#include "cpu/cortex_m3.h"

using namespace vboard;

namespace
{
constexpr uint32_t kParams = 0x20000000;
constexpr uint32_t kResults = 0x20000080;
constexpr uint32_t kHandlerInfo = kResults + 0x40;
constexpr uint32_t kLog = 0x20000100;
constexpr uint32_t kStackTop = 0x2000C000;

// Records the core's cycle count and the time at every write.
class Probe : public BusDevice
{
public:
    explicit Probe(Board& board) : board_(board) {}
    void attach(CortexM3& core) { core_ = &core; }
    uint32_t read(uint32_t, unsigned) override { return 0; }
    void write(uint32_t, uint32_t, unsigned) override { marks.push_back({core_->cycles(), board_.now()}); }

    struct Mark
    {
        uint64_t cycles;
        Picos at;
    };
    std::vector<Mark> marks;

private:
    Board& board_;
    CortexM3* core_ = nullptr;
};

class CoreTest : public ::testing::Test
{
protected:
    CoreTest() { board.bus().map(0x40000000, 0x400, probe, "probe"); }

    CortexM3& load(const std::string& program, std::vector<uint32_t> params)
    {
        CortexM3& core = board.add<CortexM3>(ElfImage(std::string(QORAX_TEST_PROGRAMS) + "/" + program + ".elf"));
        for (size_t i = 0; i < params.size(); i++)
            board.memory().write(kParams + 4 * static_cast<uint32_t>(i), 4, params[i]);
        probe.attach(core);
        board.boot();
        return core;
    }
    uint32_t word(uint32_t address)
    {
        uint32_t value = 0;
        board.memory().read(address, 4, value);
        return value;
    }
    std::vector<uint32_t> log()
    {
        std::vector<uint32_t> entries;
        for (uint32_t i = 1; i <= word(kLog); i++)
            entries.push_back(word(kLog + 4 * i));
        return entries;
    }

    QuietBoard board;
    Probe probe{board};
};
} // namespace

TEST_F(CoreTest, ExceptionEntryStacksAndReturnRestores)
{
    load("exceptions", {0, 0xF0, 0xF0});
    board.runFor(millis(1));
    ASSERT_EQ(log(), std::vector<uint32_t>{15}) << "the tick's handler ran once";
    EXPECT_EQ(word(kHandlerInfo), 15u) << "IPSR in the handler";
    EXPECT_EQ(word(kHandlerInfo + 4), 0xFFFFFFF9u) << "LR: return to thread mode";
    EXPECT_EQ(word(kHandlerInfo + 8), kStackTop - 32) << "eight words stacked";
    const uint32_t expected[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, kStackTop, 0x66666667};
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_EQ(word(kResults + 4 * i), expected[i]) << "r0-r3, r12, sp, lr after the return: word " << i;
}

TEST_F(CoreTest, PendedWhileMaskedRunsAtTheUnmasking)
{
    load("exceptions", {2, 0xF0, 0xF0});
    board.runFor(micros(100));
    EXPECT_EQ(word(kResults), 0u) << "nothing ran while PRIMASK was set";
    EXPECT_EQ(word(kResults + 4), 1u) << "the tick ran right after CPSIE";
}

TEST_F(CoreTest, IfThenBlockNeitherLeaksIntoTheHandlerNorIsLost)
{
    load("exceptions", {3, 0xF0, 0xF0});
    board.runFor(micros(100));
    EXPECT_EQ(log(), std::vector<uint32_t>{15}) << "the handler's instructions all ran";
    EXPECT_EQ(word(kHandlerInfo), 15u);
    EXPECT_EQ(word(kHandlerInfo + 4), 0xFFFFFFF9u);
    EXPECT_EQ(word(kHandlerInfo + 8), kStackTop - 32);
    EXPECT_EQ(word(kResults), 0u) << "the block's else-instruction skipped after the return";
    EXPECT_EQ(word(kResults + 4), 1u) << "the instruction after the block ran";
}

TEST_F(CoreTest, YieldWaitsForTheNextEventWithoutSpinning)
{
    CortexM3& core = load("exceptions", {4, 0xF0, 0xF0});
    board.runFor(micros(2900));
    EXPECT_EQ(log().size(), 2u);
    board.runFor(micros(200));
    EXPECT_EQ(log().size(), 3u) << "the third tick at 3 ms";
    EXPECT_LT(core.instructions(), 500u) << "a turn of the loop per tick, not a spin";
}

struct NestingCase
{
    const char* name;
    uint32_t tickPriority;
    uint32_t irqPriority;
    std::vector<uint32_t> order; // 15: tick handler, 16: IRQ 0, 0x115: tick handler after pending IRQ 0
};

class NestingTest : public CoreTest, public ::testing::WithParamInterface<NestingCase>
{
};

TEST_P(NestingTest, HigherPriorityPreemptsOthersWait)
{
    const NestingCase& c = GetParam();
    load("exceptions", {1, c.tickPriority, c.irqPriority});
    board.runFor(micros(100));
    EXPECT_EQ(log(), c.order);
    if (c.order[1] == 16)
        EXPECT_EQ(word(kHandlerInfo + 12), 0xFFFFFFF1u) << "LR of a nested handler: return to handler mode";
    else
        EXPECT_EQ(word(kHandlerInfo + 12), 0xFFFFFFF9u) << "LR of a handler taken after the other";
}

INSTANTIATE_TEST_SUITE_P(Priorities, NestingTest,
                         ::testing::Values(NestingCase{"Higher", 0xF0, 0x50, {15, 16, 0x115}},
                                           NestingCase{"Lower", 0x50, 0xF0, {15, 0x115, 16}},
                                           NestingCase{"Equal", 0x80, 0x80, {15, 0x115, 16}},
                                           NestingCase{"SameGroupIgnoresLowBits", 0x80, 0x8F, {15, 0x115, 16}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase
{
    const char* name;
    uint32_t which;
    const char* reason;
    const char* where;
};

class FaultTest : public CoreTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(FaultTest, StopsTheRunNamingWhere)
{
    const FaultCase& c = GetParam();
    load("faults", {c.which});
    try
    {
        board.runFor(millis(5));
        FAIL() << "the program ran on";
    }
    catch (const BoardFault& fault)
    {
        const std::string message = fault.what();
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
    EXPECT_FALSE(board.running());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FaultTest,
    ::testing::Values(FaultCase{"UnansweredRead", 0, "0x40001000 that nothing answers", "read_nowhere"},
                      FaultCase{"UndefinedInstruction", 1, "faulted", "undefined_instruction"},
                      FaultCase{"StackOverflow", 2, "stack ran below its region", "recurse"},
                      FaultCase{"InterruptWithoutHandler", 3, "exception 17 was taken and has no handler",
                                "unhandled_interrupt"},
                      FaultCase{"WriteOutsideMemory", 4, "a write of 0x30000000 that nothing answers",
                                "write_outside_memory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cycles per turn from the processor's timing table (zero wait states) and the flash's:
// 64-bit lines, each three cycles after the one before, at most two ahead.
constexpr uint64_t kAlu = 1;
constexpr uint64_t kLoad = 2;
constexpr uint64_t kPipelinedLoad = 1;
constexpr uint64_t kAddressStall = 1;    // the address from the instruction just before
constexpr uint64_t kBranch = 1;          // the branch itself; its refill comes before its target
constexpr uint64_t kRefill = 2;          // P: a fetch from the prefetch buffer and a decode
constexpr uint64_t kFlashWait = 2;       // a fetch or read outside the prefetch buffer at 72 MHz
constexpr uint64_t kMla = 2;
constexpr uint64_t kPushPopTwo = 1 + 2;
constexpr uint64_t kLoopTail = kAlu + kBranch + kRefill; // subs, bne back into the buffered line

// Runs `program` for 10 and 110 turns of each loop and gives each loop's cycles a turn
// (what the loops cost around their turns cancels); checks that virtual time agrees.
std::vector<uint64_t> cyclesPerTurn(const std::string& program, std::vector<uint32_t> operands, size_t loops)
{
    std::vector<Probe::Mark> runs[2];
    const uint32_t turns[2] = {10, 110};
    for (int r = 0; r < 2; r++)
    {
        BareBoard board;
        Probe probe(board);
        board.bus().map(0x40000000, 0x400, probe, "probe");
        CortexM3& core = board.add<CortexM3>(ElfImage(std::string(QORAX_TEST_PROGRAMS) + "/" + program + ".elf"));
        board.memory().write(kParams, 4, turns[r]);
        for (size_t i = 0; i < operands.size(); i++)
            board.memory().write(kParams + 4 * static_cast<uint32_t>(i + 1), 4, operands[i]);
        probe.attach(core);
        board.boot();
        board.runFor(millis(1));
        runs[r] = probe.marks;
        if (runs[r].size() != loops + 1)
        {
            ADD_FAILURE() << program << ": " << runs[r].size() << " marks";
            return {};
        }
    }
    std::vector<uint64_t> perTurn;
    for (size_t i = 0; i < loops; i++)
    {
        const uint64_t shorter = runs[0][i + 1].cycles - runs[0][i].cycles;
        const uint64_t longer = runs[1][i + 1].cycles - runs[1][i].cycles;
        EXPECT_EQ((longer - shorter) % (turns[1] - turns[0]), 0u) << program << " loop " << i;
        perTurn.push_back((longer - shorter) / (turns[1] - turns[0]));
        // Virtual time is those cycles at 72 MHz, and one bus access per probe write.
        const Picos took = runs[1][i + 1].at - runs[1][i].at;
        const Picos cycles = cyclesToPicos(longer, CostModel::kCoreHz);
        EXPECT_NEAR(static_cast<double>(took), static_cast<double>(cycles + Board::kBusAccessTime), 1000.0)
            << program << " loop " << i;
    }
    return perTurn;
}

TEST(CostModelTest, LoopsCostTheirInstructionsAndFetchCycles)
{
    // The cycles after a taken branch out of the buffer, before the target issues: its
    // line from flash, and a decode.
    constexpr uint64_t kFlashRefill = kRefill + kFlashWait;
    const struct
    {
        const char* loop;
        uint64_t perTurn;
    } loops[] = {
        {"subs/bne", kLoopTail},
        {"load", kLoad + kLoopTail},
        {"two loads pipelined", kLoad + kPipelinedLoad + kLoopTail},
        {"mla", kMla + kLoopTail},
        {"push/pop", 2 * kPushPopTwo + kLoopTail},
        // 20 bytes, lines at 3, 6 and 10 (the third waits for the first line's last issue, 7).
        {"branch back beyond the prefetch buffer", kFlashRefill + kAlu + 8 * kAlu + kBranch},
        {"literal load from flash", kLoad + kFlashWait + kLoopTail},
        // Eight 32-bit instructions, two a line: lines at 3, 6, 9, 12, 15; each line's first
        // instruction issues a cycle after it, the last line holds subs and bne.
        {"32-bit instructions, fetch-bound", 15 + 1 + kAlu + kBranch},
        // The target straddles two lines: it waits for the second, at 6.
        {"branch to a 32-bit instruction across lines", 2 * 3 + 1 + kAlu + kAlu + kBranch},
        // Across two lines, out of the buffer; IT folds into adds: adds, it+mov, subs, then
        // bne in the second line (at 6) at 7.
        {"IT after a 16-bit instruction", kFlashRefill + kAlu + 0 + kAlu + kAlu + kBranch},
        {"IT after a 32-bit instruction", kFlashRefill + kAlu + 1 + kAlu + kAlu + kBranch},
        {"load, address not just computed", kAlu + kLoad + kLoopTail},
        {"load, address just computed", kAlu + kLoad + kAddressStall + kLoopTail},
        {"call and return", kRefill + kBranch + (kFlashRefill + kBranch) + (kFlashRefill + kAlu + kBranch)},
    };
    constexpr size_t kLoops = sizeof loops / sizeof loops[0];
    const std::vector<uint64_t> measured = cyclesPerTurn("cost_loops", {}, kLoops);
    ASSERT_EQ(measured.size(), kLoops);
    for (size_t i = 0; i < kLoops; i++)
        EXPECT_EQ(measured[i], loops[i].perTurn) << loops[i].loop;
}

TEST(CostModelTest, LongMultipliesAndDividesCostTheirFullWidthAndMiddleTimes)
{
    // UMULL, SMULL 5 (3 to 5); UMLAL 7 (4 to 7); UDIV, SDIV 7 (2 to 12), whatever the operands.
    const uint64_t expected[] = {5, 5, 7, 7, 7};
    const char* names[] = {"umull", "smull", "umlal", "udiv", "sdiv"};
    for (const std::vector<uint32_t>& operands : {std::vector<uint32_t>{100, 7}, {0xFFFFFFFF, 1}})
    {
        const std::vector<uint64_t> measured = cyclesPerTurn("operand_loops", operands, 5);
        ASSERT_EQ(measured.size(), 5u);
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(measured[i], expected[i] + kLoopTail) << names[i] << " of " << operands[0];
    }
}
