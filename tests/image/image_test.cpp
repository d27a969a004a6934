// The chip's image on the emulated core of the assembled instrument, beside the build
// for the PC where the two must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image_rig.h"
#include "plain_goertzel.h"

using namespace vboard;

namespace
{
class BothBuildsTest : public ::testing::TestWithParam<Firmware>
{
};

std::string buildName(const ::testing::TestParamInfo<Firmware>& info)
{
    return info.param == Firmware::Main ? "Native" : "Image";
}

struct Point
{
    double mhz, r, x;
};

std::vector<Point> sweepLines(const std::string& reply)
{
    std::vector<Point> points;
    std::istringstream lines(reply);
    std::string line;
    while (std::getline(lines, line, '\r'))
    {
        Point p{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &p.mhz, &p.r, &p.x) == 3)
            points.push_back(p);
    }
    return points;
}

// The remote-control window with a centre of 14 MHz and a span of 1 MHz set.
void toRemoteSweepAround14MHz(ImageRig& rig)
{
    rig.toWindowCycle();
    rig.toRemoteControl();
    EXPECT_EQ(rig.command("fq14000000"), "OK\r");
    EXPECT_EQ(rig.command("sw1000000"), "OK\r");
}

// From the tap on the scan region until the synthesizer is switched off at its end.
Picos panoramicSweep(ImageRig& rig)
{
    rig.instrument.touch().press(250, 210, rig.board.now(), millis(150));
    const Picos start = rig.board.now();
    rig.board.runUntil([&] { const SynthOutput out = rig.instrument.synth().output(0); return out.enabled && out.hz > 0; }, seconds(2));
    EXPECT_TRUE(rig.board.runUntil([&] { const SynthOutput out = rig.instrument.synth().output(0); return !out.enabled || out.hz == 0; }, seconds(60)));
    return rig.board.now() - start;
}
} // namespace

TEST_P(BothBuildsTest, BootsToTheConfigurationWindow)
{
    ImageRig rig(GetParam());
    rig.start(millis(2500));
    rig.expectGolden(QORAX_IMAGE_GOLDEN, "configuration");
}

TEST_P(BothBuildsTest, WindowCycleReachesRemoteControlAndComesBack)
{
    ImageRig rig(GetParam());
    rig.toWindowCycle();
    rig.expectGolden(QORAX_PANORAMIC_GOLDEN, "vswr-empty");
    rig.toRemoteControl();
    EXPECT_EQ(rig.command("ver"), "AA-170 201\r");
    // Any touch leaves the remote-control window for the panoramic one.
    rig.hold(160, 120, millis(150));
    rig.board.runFor(millis(3000));
    rig.expectGolden(QORAX_PANORAMIC_GOLDEN, "vswr-empty");
}

TEST_P(BothBuildsTest, RemoteSweepMeasuresThe75OhmLoad)
{
    ImageRig rig(GetParam());
    toRemoteSweepAround14MHz(rig);
    const std::string reply = rig.command("frx10", seconds(30));
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply.substr(reply.size() - 3), "OK\r");
    const std::vector<Point> points = sweepLines(reply);
    ASSERT_EQ(points.size(), 11u) << reply;
    for (size_t i = 0; i < points.size(); i++)
    {
        EXPECT_NEAR(points[i].mhz, 13.5 + 0.1 * static_cast<double>(i), 1e-6);
        EXPECT_NEAR(points[i].r, 75.0, 1.0) << points[i].mhz << " MHz";
        EXPECT_NEAR(points[i].x, 0.0, 1.0) << points[i].mhz << " MHz";
    }
}

// The master's line changes on PB8 (SDA) and PB9 (SCL) at least 2 us apart through the
// retunes of a remote sweep. The synthesizer's own SDA changes (its acknowledge, driven
// and released a moment after SCL falls) are not the master's and are left out.
TEST_P(BothBuildsTest, BusHoldsEveryLineChangeTwoMicroseconds)
{
    ImageRig rig(GetParam());
    toRemoteSweepAround14MHz(rig);
    constexpr int kSda = 8, kScl = 9;
    struct Edge
    {
        Picos at;
        int pin;
        bool level;
    };
    auto edges = std::make_shared<std::vector<Edge>>();
    for (int pin : {kSda, kScl})
        rig.board.gpio('B').watch(pin, [edges, &rig, pin](bool level) { edges->push_back({rig.board.now(), pin, level}); });
    const std::string reply = rig.command("frx2", seconds(30));
    EXPECT_EQ(reply.substr(reply.size() - 3), "OK\r");

    Picos lastSclFall = 0, lastMaster = 0, shortest = ~Picos{0};
    int master = 0;
    for (const Edge& e : *edges)
    {
        if (e.pin == kSda && lastSclFall && e.at - lastSclFall < micros(1))
            continue; // the synthesizer's
        if (master++)
            shortest = std::min(shortest, e.at - lastMaster);
        lastMaster = e.at;
        if (e.pin == kScl && !e.level)
            lastSclFall = e.at;
    }
    EXPECT_GT(master, 1000) << "three retunes' writes";
    EXPECT_GE(shortest, micros(2));
}

INSTANTIATE_TEST_SUITE_P(Builds, BothBuildsTest, ::testing::Values(Firmware::Main, Firmware::Image), buildName);

// The chip analyses its captures in integers: each of the last two captures of a
// measurement, still in its buffers, gives the magnitudes the float arithmetic gives,
// with the chip's own window and constants, bit for bit.
TEST(ImageAnalysisTest, TheChipsMagnitudesAreTheFloatArithmeticsBitForBit)
{
    ImageRig rig(Firmware::Image);
    rig.toWindowCycle();
    rig.toRemoteControl();
    const ElfImage& elf = rig.core->image();
    const auto address = [&](const char* name) {
        const auto a = elf.symbol(name);
        EXPECT_TRUE(a) << name;
        return a.value_or(0);
    };
    const auto word = [&](uint32_t at) {
        uint32_t v = 0;
        EXPECT_TRUE(rig.board.memory().read(at, 4, v)) << std::hex << at;
        return v;
    };
    const auto real = [&](uint32_t at) {
        const uint32_t v = word(at);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    };
    PlainGoertzel chip;
    for (int i = 0; i < DSP_NSAMPLES; i++)
        chip.window[i] = real(address("windowfunc") + 4 * i);
    chip.coeff = real(address("coeff"));
    chip.cosine = real(address("cosine"));
    chip.sine = real(address("sine"));

    int compared = 0;
    for (const char* load : {"r:75", "r:5", "r:2000", "rlc:series,r=10,l=1u", "open"})
        for (const char* fq : {"fq1000000", "fq14000000", "fq145000000"})
        {
            rig.instrument.setLoad(load);
            EXPECT_EQ(rig.command(fq), "OK\r");
            EXPECT_EQ(rig.command("sw0"), "OK\r");
            // Ten captures a point: the ninth in the first buffer, the tenth in the second.
            ASSERT_NE(rig.command("frx1", seconds(30)).find("OK"), std::string::npos);
            for (int capture : {8, 9})
            {
                std::vector<uint32_t> block(DSP_NSAMPLES);
                for (int i = 0; i < DSP_NSAMPLES; i++)
                    block[i] = word(address("adcBlocks") + 4 * (DSP_NSAMPLES * (capture % 2) + i));
                const float magI = real(address("mag_i_buf") + 4 * capture);
                const float magQ = real(address("mag_q_buf") + 4 * capture);
                EXPECT_EQ(chip(block.data(), 0).re, magI) << load << " " << fq << " capture " << capture;
                EXPECT_EQ(chip(block.data(), 1).re, magQ) << load << " " << fq << " capture " << capture;
                compared++;
            }
        }
    EXPECT_EQ(compared, 30);
    EXPECT_TRUE(rig.board.faults().empty());
}

// The chip computes: its sweep takes longer than the native build's, which pays only for
// the bus and the waits, by at least the analysis of each pass's last capture, which no
// capture hides.
TEST(ImageTimingTest, PanoramicSweepPaysForItsComputation)
{
    Picos native = 0;
    {
        ImageRig rig(Firmware::Main);
        rig.toWindowCycle();
        native = panoramicSweep(rig);
    }
    ImageRig rig(Firmware::Image);
    rig.toWindowCycle();
    const Picos image = panoramicSweep(rig);
    std::printf("250-point panoramic sweep: %.2f s on the image, %.2f s native\n", toSeconds(image),
                toSeconds(native));
    EXPECT_GT(image, native + millis(500));
    EXPECT_LT(image, seconds(60));
    const auto stack = rig.core->stackUse();
    ASSERT_TRUE(stack);
    EXPECT_LT(stack->used, 3u * 1024) << "stack high-water";
    EXPECT_GT(stack->used, 0u);
}
