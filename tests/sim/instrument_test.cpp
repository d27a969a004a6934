// The instrument as qorax-sim assembles it, driven by the firmware's own drivers.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

#include "btusart/btusart.h"
#include "dsp/dsp.h"
#include "sim/instrument.h"
#include "lcd/TSC2046.h"
#include "osl/osl_cal.h"
#include "rig.h"
#include "sim/serial_bridge.h"
#include "si5351/gen.h"
#include "stm32f10x.h"
#include "window/TouchScreenCalibration.h"

using namespace vboard;
using qorax_sim::Instrument;
using qorax_sim::SerialBridge;

namespace
{
// The ideal front end lets the tests expect the load's nominal value without a calibration run
// first.
RigOptions resistor(const char* load = "r:75")
{
    RigOptions options = driverRig();
    options.instrument.load = load;
    options.instrument.idealFrontEnd = true;
    return options;
}

class InstrumentTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two references below are bound to parts of it.
    Rig rig{resistor()};
    Board& board = rig.board;
    Instrument& instrument = rig.instrument;
};

// A host program with bytes waiting to be read, which keeps what it is sent.
class FakePeer : public SerialPeer
{
public:
    // Hands over at most max bytes and removes them from the front of the queue; an empty string
    // means that nothing waits. The largest piece is noted so that a test can check how much is
    // asked for at once.
    std::string readSome(std::size_t max) override
    {
        const std::string bytes = waiting.substr(0, max);
        waiting.erase(0, bytes.size());
        largestRead = std::max(largestRead, bytes.size());
        return bytes;
    }
    // Reports a departure once: the flag is cleared by the call that returns it.
    bool takeLeft() override { return std::exchange(left, false); }
    void write(const std::string& bytes) override { received += bytes; }
    std::string address() const override { return "fake"; }

    std::string waiting;
    bool left = false;
    std::string received;
    std::size_t largestRead = 0;
};
} // namespace

TEST_F(InstrumentTest, MeasuresTheLoadThroughSynthesizerFrontEndAndAdc)
{
    rig.startDrivers();
    for (uint32_t hz : {1000000u, 14000000u, 145000000u})
    {
        // The load is a pure resistance, so at each frequency the real part has to be near 75 and
        // the imaginary part near 0.
        DSP_Measure(hz, 1, 1, 10);
        const DSP_RX z = DSP_MeasuredZ();
        EXPECT_NEAR(z.re, 75.0, 1.0) << hz;
        EXPECT_NEAR(z.im, 0.0, 1.0) << hz;
    }
}

// The largest swing of channel I in adcBuf[from, to): a tone's amplitude, the block
// holding more than one period of the IF.
static int swingOfChannelI(int from, int to)
{
    // The low half of each word holds channel I, and 2048 is the middle of the 12-bit range.
    // Readings of 2848 and 1248 both give a swing of 800.
    int swing = 0;
    for (int k = from; k < to; k++)
        swing = std::max(swing, std::abs(static_cast<int>(adcBuf[k] & 0xFFFF) - 2048));
    return swing;
}

// Makes a change while the ADC is filling a block and looks at both ends of that block. Samples
// taken before the change must keep the old level, and those after it must show the new one,
// although the firmware reads none of them until the block is complete.
TEST(InstrumentChange, ActsFromTheMomentItIsMade)
{
    // An open port leaves channel I nothing; 75 ohm about 800 counts, the jumper 900.
    struct Case
    {
        const char* name;
        const char* load;
        std::function<void(Instrument&)> change;
        bool loudBefore;
    };
    // The two cases run in opposite directions: 75 ohm to nearly open goes from loud to silent,
    // nearly open to the jumper from silent to loud.
    const Case cases[] = {
        {"load", "r:75", [](Instrument& i) { i.setLoad("r:1M"); }, true},
        {"jumper", "r:1M", [](Instrument& i) { i.setJumper(Jumper::Calibration); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(resistor(c.load));
        rig.startDrivers();
        GEN_SetMeasurementFreq(14000000);

        // Half a block converted but not yet looked at, then the change.
        ConfigDMA();
        ADC_SoftwareStartConvCmd(ADC1, ENABLE);
        rig.run(micros(300));
        c.change(rig.instrument);
        // Nothing in the loop runs the board, so its time has to advance through the polling
        // itself until the DMA reports the full block.
        while (DMA_GetFlagStatus(DMA1_FLAG_TC1) == RESET)
        {
        }
        ADC_SoftwareStartConvCmd(ADC1, DISABLE);
        // Only the outer quarters are compared, which keeps the samples around the change in the
        // middle out of both results.
        const int before = swingOfChannelI(0, DSP_NSAMPLES / 4);
        const int after = swingOfChannelI(3 * DSP_NSAMPLES / 4, DSP_NSAMPLES);
        // The limit of 700 lies below both expected levels, 800 and 900, while the silent end has
        // to stay under 20.
        EXPECT_GT(c.loudBefore ? before : after, 700);
        EXPECT_LT(c.loudBefore ? after : before, 20);
    }
}

TEST_F(InstrumentTest, IdealTouchCalibrationIsTheRecordTheFirmwareReads)
{
    EXPECT_FALSE(TSCAL_IsCalibrated()) << "erased flash";
    instrument.storeIdealTouchCalibration();
    ASSERT_TRUE(TSCAL_IsCalibrated());
    const TouchCalibration ideal = idealCalibration(instrument.touch().panel());
    EXPECT_EQ(TOUCH_cal->xmin, ideal.xmin);
    EXPECT_EQ(TOUCH_cal->ybw, ideal.ybw);

    rig.startDrivers();
    struct Point
    {
        int x, y;
    };
    // Two opposite corners, the centre, and a point whose x and y differ widely, so that swapped
    // or mirrored axes would show. A new hold replaces the one before it.
    for (Point p : {Point{0, 0}, Point{160, 120}, Point{319, 239}, Point{25, 200}})
    {
        instrument.touch().hold(p.x, p.y, board.now());
        LCDPoint seen{};
        ASSERT_EQ(TOUCH_Poll(&seen), 1);
        EXPECT_NEAR(seen.x, p.x, 1) << p.x << "," << p.y;
        EXPECT_NEAR(seen.y, p.y, 1) << p.x << "," << p.y;
    }
}

TEST_F(InstrumentTest, TellsACalibratedPanelAsTheFirmwareDoes)
{
    EXPECT_FALSE(instrument.touchCalibrated()) << "erased flash";
    // The calibration window zeroes the record first; 4096 is no reading, nor is an xmin
    // whose high half is still erased.
    uint8_t* xmin = board.flash().cells() + (reinterpret_cast<uintptr_t>(TOUCH_cal) - Flash::kBase);
    // The cells are written directly, because the steps need bits to go from 0 back to 1 (0 to 1,
    // for instance), which programming flash cannot do without an erase.
    for (uint32_t value : {0u, 1u, 4095u, 4096u, 0xFFFF012Cu, 0xFFFFFFFFu})
    {
        // Lowest byte first, as the processor reads it: 0xFFFF012C is stored as 2C 01 FF FF.
        for (int b = 0; b < 4; b++)
            xmin[b] = static_cast<uint8_t>(value >> (8 * b));
        // The simulator's answer is compared with the firmware's own and not with a fixed one, so
        // the two checks cannot drift apart unnoticed.
        EXPECT_EQ(instrument.touchCalibrated(), TSCAL_IsCalibrated()) << value;
    }
    instrument.storeIdealTouchCalibration();
    EXPECT_TRUE(instrument.touchCalibrated());
}

TEST_F(InstrumentTest, BridgeFeedsTheLineAtItsOwnRate)
{
    rig.startDrivers();
    FakePeer peer;
    peer.waiting = std::string(200, 'a');
    SerialBridge bridge(board, instrument.serial(), &peer);

    // 100 ms of a 9600-baud line carry 96 bytes; the rest waits on the host's side.
    board.runFor(millis(100));
    // Counts what the bridge has fetched from the peer, including bytes still on the line.
    const std::size_t taken = 200 - peer.waiting.size();
    EXPECT_GE(taken, 90u);
    EXPECT_LE(taken, 100u);
    EXPECT_LE(peer.largestRead, 3u);
    std::string got;
    for (int ch; (ch = BTUSART_Getchar()) != -1;)
        got += static_cast<char>(ch);
    // Both sizes are unsigned, so receiving more than was taken would wrap to a huge number and
    // fail as well.
    EXPECT_LE(taken - got.size(), 3u) << "all but the bytes still on the line (two polls' worth) arrived";
    EXPECT_EQ(BTUSART_RxOverflowCount(), 0u);
}

TEST_F(InstrumentTest, BridgePassesRepliesAndTypedLines)
{
    rig.startDrivers();
    FakePeer peer;
    SerialBridge bridge(board, instrument.serial(), &peer);
    // Output is kept for reading back only after this call, so it has to come before the first
    // reply.
    bridge.record(64);

    BTUSART_PutString("OK\r");
    bridge.send("ver\r");
    // The two directions run side by side; four bytes need about 4.2 ms at 9600 baud, well within
    // 10 ms.
    board.runFor(millis(10));
    EXPECT_EQ(peer.received, "OK\r");
    EXPECT_EQ(bridge.output(), "OK\r");
    std::string got;
    for (int ch; (ch = BTUSART_Getchar()) != -1;)
        got += static_cast<char>(ch);
    EXPECT_EQ(got, "ver\r");
    EXPECT_TRUE(instrument.serial().transmitted().empty()) << "the bridge does not let the model's log grow";
}

TEST(SerialBridgeTest, APeerThatLeavesEndsItsUnfinishedLineAndTheLinesBehindItGoOn)
{
    struct Case
    {
        const char* name;
        std::string sent;  // by the peer before it leaves
        std::string typed; // onto the line, the page's "ver" with it
    };
    // The page's line has to wait while the peer is connected, or it would be mixed into "ve".
    // When the peer leaves, a carriage return closes its unfinished line; after a whole line none
    // is added, as it would make an empty command.
    const Case cases[] = {
        {"in the middle of a line", "ve", "ve\rver\r"},
        {"after a whole line", "ver\r", "ver\rver\r"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(resistor());
        rig.startDrivers();
        FakePeer peer;
        peer.waiting = c.sent;
        SerialBridge bridge(rig.board, rig.instrument.serial(), &peer);
        rig.board.runFor(millis(10));
        bridge.send("ver\r");
        rig.board.runFor(millis(10));
        peer.left = true;
        rig.board.runFor(millis(20));
        std::string got;
        for (int ch; (ch = BTUSART_Getchar()) != -1;)
            got += static_cast<char>(ch);
        EXPECT_EQ(got, c.typed);
    }
}

TEST_F(InstrumentTest, RecordedOutputKeepsItsWindowWhateverTheInstrumentSends)
{
    rig.startDrivers();
    // The bridge also works without a peer; output then goes to the record alone.
    SerialBridge bridge(board, instrument.serial(), nullptr);
    bridge.record(64);
    std::size_t largest = 0;
    std::string sent;
    for (int i = 0; i < 200; i++)
    {
        const std::string line = std::to_string(i) + ".000000,50.00,0.00\r";
        sent += line;
        BTUSART_PutString(line.c_str());
        // The longest line has 22 characters, about 23 ms at 9600 baud, so each one is sent
        // completely before the next begins.
        board.runFor(millis(30));
        largest = std::max(largest, bridge.output().size());
    }
    // The record may grow to twice the window of 64 bytes, but no further, while more than 4000
    // bytes pass through.
    EXPECT_LE(largest, 128u);
    ASSERT_GE(bridge.output().size(), 64u);
    EXPECT_EQ(bridge.output(), sent.substr(sent.size() - bridge.output().size())) << "the latest bytes, whole";
    bridge.record(0);
    BTUSART_PutString("OK\r");
    board.runFor(millis(10));
    // Stopping the record must leave the old text in place: with fewer than three bytes the
    // subtraction would wrap and substr would throw. The text still ends in "00\r", not in "OK\r".
    EXPECT_EQ(bridge.output().substr(bridge.output().size() - 3), sent.substr(sent.size() - 3)) << "no longer kept";
}
