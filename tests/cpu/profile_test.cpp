// Where the emulated core's time went: the flat profile by function and the time inside
// watched calls, on the cost loops next to this file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bare_board.h"
#include "cpu/cortex_m3.h"
#include "cpu/flat_profile.h"

using namespace vboard;

namespace
{
constexpr uint32_t kTurns = 40;
constexpr uint64_t kLeafCycles = 1 + 2 + 2; // bx lr, after a call from outside the buffer: refill, wait states

struct Line
{
    uint64_t cycles;
    std::string percent;
    std::string name;
};

// The name is the rest of the line, so one with spaces, such as "(outside every symbol)", stays
// whole. Reading stops at the first line that does not fit, which is normally the end of the text.
std::vector<Line> parse(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    Line l;
    while (in >> l.cycles >> l.percent && std::getline(in >> std::ws, l.name))
        lines.push_back(l);
    return lines;
}

double percentSum(const std::vector<Line>& lines)
{
    // Shares are added as whole hundredths, so 33.34 + 33.33 + 33.33 is 3334 + 3333 + 3333 = 10000
    // and exactly 100. This needs two digits after the point.
    long hundredths = 0;
    for (const Line& l : lines)
        hundredths += std::stol(l.percent.substr(0, l.percent.find('.'))) * 100 +
                      std::stol(l.percent.substr(l.percent.find('.') + 1));
    return static_cast<double>(hundredths) / 100;
}

class LoopRun
{
public:
    // The number of turns is put in memory and the board left unbooted, so a test can switch on
    // the profile or the watch before the first instruction runs.
    LoopRun() : core(board.add<CortexM3>(ElfImage(std::string(QORAX_TEST_PROGRAMS) + "/cost_loops.elf")))
    {
        board.bus().map(0x40000000, 0x400, probe, "probe");
        board.memory().write(0x20000000, 4, kTurns);
    }

    class Sink : public BusDevice
    {
    public:
        uint32_t read(uint32_t, unsigned) override { return 0; }
        void write(uint32_t, uint32_t, unsigned) override {}
    };
    // core is a reference into this board, so the board has to be declared, and thus built, first.
    BareBoard board;
    Sink probe;
    CortexM3& core;
};
} // namespace

TEST(FlatProfileTest, SortsByCyclesAndSharesAddUpToAHundred)
{
    // Equal cycles are ordered by name. Three thirds cut to 33.33 leave 0.01 over, which goes to
    // the first line; an entry without cycles gets no line.
    const struct
    {
        const char* what;
        std::vector<FunctionTime> functions;
        std::vector<std::string> lines;
    } cases[] = {
        {"thirds",
         {{"b", 1}, {"a", 1}, {"c", 1}},
         {"1 33.34 a", "1 33.33 b", "1 33.33 c"}},
        {"most first, idle left out",
         {{"small", 1}, {CortexM3::kOutsideSymbols, 0}, {"big", 999}},
         {"999 99.90 big", "1 0.10 small"}},
        {"outside on its own line",
         {{"f", 3}, {CortexM3::kOutsideSymbols, 1}},
         {"3 75.00 f", "1 25.00 (outside every symbol)"}},
    };
    for (const auto& c : cases)
    {
        std::string expected;
        for (const std::string& l : c.lines)
            expected += l + "\n";
        EXPECT_EQ(flatProfile(c.functions), expected) << c.what;
    }
}

TEST(FlatProfileTest, ChargesEachFunctionItsBlocksVirtualTime)
{
    LoopRun run;
    run.core.startProfile();
    run.board.boot();
    run.board.runFor(millis(1));
    const std::vector<Line> lines = parse(flatProfile(run.core.profile()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "reset") << "the loops, then the spin at the end";
    uint64_t total = 0;
    const Line* leaf = nullptr;
    for (const Line& l : lines)
    {
        total += l.cycles;
        if (l.name == "leaf")
            leaf = &l;
    }
    ASSERT_NE(leaf, nullptr);
    // 40 calls at 5 cycles each make 200.
    EXPECT_EQ(leaf->cycles, kTurns * kLeafCycles);
    EXPECT_NEAR(static_cast<double>(total), CostModel::kCoreHz / 1000.0, 2.0) << "the whole millisecond";
    EXPECT_DOUBLE_EQ(percentSum(lines), 100.0);
}

TEST(FlatProfileTest, WatchedCallsKeepTheirTimeApart)
{
    LoopRun run;
    const auto leaf = run.core.image().symbol("leaf");
    ASSERT_TRUE(leaf);
    run.core.watchRegions({*leaf});
    run.board.boot();
    run.board.runFor(millis(1));
    // Index 0 is the watched function and index 1 the rest, so the two times add up to the
    // millisecond, within 20000 ps. leaf is the single instruction bx lr, hence one instruction a
    // call.
    const auto& regions = run.core.regions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].calls, kTurns);
    EXPECT_EQ(regions[0].instructions, kTurns);
    EXPECT_EQ(regions[0].time, cyclesToPicos(kTurns * kLeafCycles, CostModel::kCoreHz));
    EXPECT_NEAR(static_cast<double>(regions[0].time + regions[1].time), static_cast<double>(millis(1)), 20000.0);
}
