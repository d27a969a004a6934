// Sweeps of known loads: where the points are measured, and what the graphs, the cursor
// and its read-out then show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lcd/LCD.h"
#include "panoramic_rig.h"

using namespace vboard;
using Complex = std::complex<double>;

namespace
{
constexpr uint16_t kDarkGrey = 0x2104;
constexpr uint16_t kOlive = 0x6304;

// Cursor regions and the graph region of the window, away from their edges.
constexpr int kLeftX = 25, kRightX = 295, kMiddleX = 160, kCursorRowY = 130;

// A series circuit of 50 ohm resonating at 14.110 MHz; from 14.000 to 14.498 MHz its
// reactance rises from -31 to +108 ohm.
const char kResonant[] = "rlc:series,r=50,l=22.4u,c=5.68p";

struct Readout
{
    double mhz, r, x, vswr, loss;
};

// Parsed with sscanf and printed back: the line must be exactly the read-out's form
// (std::regex would do it, at the cost of libstdc++'s warnings under the sanitizers).
std::optional<Readout> parseReadout(const std::string& line)
{
    static const char kForm[] = "F %.3f   Z %.1f%+.1f   5 %.2f   L %.2f DB";
    Readout r{};
    if (std::sscanf(line.c_str(), "F %lf Z %lf%lf 5 %lf L %lf DB", &r.mhz, &r.r, &r.x, &r.vswr, &r.loss) != 5)
        return std::nullopt;
    char again[96];
    std::snprintf(again, sizeof again, kForm, r.mhz, r.r, r.x, r.vswr, r.loss);
    if (line != again)
        return std::nullopt;
    return r;
}

Complex reflection(Complex z) { return (z - 50.0) / (z + 50.0); }
double vswrOf(Complex z)
{
    const double g = std::abs(reflection(z));
    return (1 + g) / (1 - g);
}

// The VSWR scale of the graph: 150 pixels a decade above the bottom line.
int vswrRow(double vswr) { return 220 - std::clamp(static_cast<int>(std::lround(150 * std::log10(vswr))), 0, 199); }

// The sweep's points as the load saw them: frequency and impedance.
struct Sweep
{
    std::vector<double> hz;
    std::vector<Complex> z;
};

Sweep sweepOf(const PanoramicRig& rig)
{
    Sweep s;
    const auto& q = rig.load.queries();
    for (size_t i = q.size() - PanoramicRig::kPoints; i < q.size(); i++)
    {
        s.hz.push_back(q[i].hz);
        s.z.push_back(rig.load.model(q[i].hz));
    }
    return s;
}

// The load's centred moving average over 2 * half + 1 points, ends repeated.
Complex smoothed(const Sweep& s, int i, int half)
{
    Complex sum = 0;
    for (int k = i - half; k <= i + half; k++)
        sum += s.z[std::clamp(k, 0, PanoramicRig::kPoints - 1)];
    return sum / static_cast<double>(2 * half + 1);
}

std::vector<int> rowsOf(const PanoramicRig& rig, int x, uint16_t colour)
{
    std::vector<int> rows;
    for (int y = 0; y < LcdController::kScreenHeight; y++)
        if (rig.shows(x, y, colour))
            rows.push_back(y);
    return rows;
}

bool hasRowNear(const std::vector<int>& rows, int y, int tolerance = 1)
{
    return std::any_of(rows.begin(), rows.end(), [&](int r) { return std::abs(r - y) <= tolerance; });
}

// Stepping the cursor left and back right restores the screen: it is drawn by inverting.
void expectCursorStepErases(PanoramicRig& rig, const char* graph)
{
    SCOPED_TRACE(graph);
    const RgbImage before = rig.lcd.image();
    rig.tap(kLeftX, kCursorRowY);
    EXPECT_FALSE(rig.lcd.image() == before);
    rig.tap(kRightX, kCursorRowY);
    EXPECT_TRUE(rig.lcd.image() == before);
}

TEST(PanoramicSweep, PointsAreMeasuredFromF1UpwardsWithMoreCapturesAbove55MHz)
{
    struct Case
    {
        uint32_t f1;
        uint16_t span;
        double firstHz, stepHz;
    };
    const Case cases[] = {
        {54000, 4, 54000000, 20000},  // 5 MHz: 54.000 .. 58.980 MHz
        {55000, 6, 55000000, 100000}, // 25 MHz: up to 79.900 MHz
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "F1 " << c.f1 << ", span " << c.span);
        PanoramicRig rig;
        rig.storeSettings(c.f1, c.span);
        rig.start();
        rig.scan();
        const auto& q = rig.load.queries();
        ASSERT_EQ(q.size(), 250u) << "one frequency per point, the extra first measurement at point 0";
        for (int i = 0; i < 250; i++)
            EXPECT_NEAR(q[i].hz, c.firstHz + i * c.stepHz, 1.0) << "point " << i;
        EXPECT_FALSE(rig.instrument.synth().output(0).enabled);
        EXPECT_FALSE(rig.instrument.synth().output(1).enabled);

        // Point 0 is measured twice, first with 10 captures of about 0.8 ms each.
        // Between the others, the quickest step is a measurement without retries:
        // 5 captures up to 55 MHz, 7 above.
        Picos quickestLow = seconds(1), quickestHigh = seconds(1);
        for (int i = 2; i < 250; i++)
        {
            const Picos step = q[i].at - q[i - 1].at;
            Picos& quickest = c.firstHz + (i - 1) * c.stepHz <= 55e6 ? quickestLow : quickestHigh;
            quickest = std::min(quickest, step);
        }
        EXPECT_GE(q[1].at - q[0].at, quickestHigh + millis(8));
        if (quickestLow < seconds(1))
        {
            EXPECT_GE(quickestHigh - quickestLow, micros(1000));
            EXPECT_LE(quickestHigh - quickestLow, micros(2500));
        }
        EXPECT_TRUE(rig.board.faults().empty());
    }
}

TEST(PanoramicSweep, ResonantLoadShowsItsDipAndItsImpedanceOnEveryGraph)
{
    PanoramicRig rig(kResonant);
    rig.start();
    // Half-way through, a blue bar under the red notice shows the points done.
    rig.startScan(181, 181);
    rig.board.runUntil([&] { return rig.load.queries().size() >= 126; }, seconds(30));
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_RED, 100, 100), "Scanning...");
    for (int x = 30; x < 320; x++)
        for (int y : {135, 136})
            EXPECT_EQ(rig.shows(x, y, LCD_BLUE), x >= 40 && x < 40 + 125) << x << ", " << y;
    rig.finishScan();
    const Sweep s = sweepOf(rig);
    ASSERT_EQ(rig.load.queries().size(), 250u);
    EXPECT_NEAR(s.hz.front(), 14000000, 1);
    EXPECT_NEAR(s.hz.back(), 14498000, 1);
    rig.screenshot("resonant-vswr");

    // VSWR: the smoothed trace follows the load, lowest at resonance.
    EXPECT_EQ(rig.graphTitle(), "VSWR graph: 14000 kHz + 500 kHz");
    int resonance = 0;
    for (int i = 0; i < 250; i++)
        if (std::abs(s.z[i].imag()) < std::abs(s.z[resonance].imag()))
            resonance = i;
    ASSERT_GT(resonance, 40);
    ASSERT_LT(resonance, 70);
    int lowest = 0, lowestRow = 0;
    for (int i = 0; i < 250; i++)
    {
        if (i == 125)
            continue; // the cursor
        const std::vector<int> green = rowsOf(rig, 40 + i, LCD_GREEN);
        EXPECT_TRUE(hasRowNear(green, vswrRow(vswrOf(smoothed(s, i, 1))))) << "point " << i;
        if (!green.empty() && green.back() > lowestRow)
        {
            lowestRow = green.back();
            lowest = i;
        }
    }
    EXPECT_NEAR(lowest, resonance, 2);

    // The cursor at 125 (14.250 MHz), inverting its column of the plot area over the band
    // colour, and its read-out of the smoothed point.
    constexpr uint16_t kInvertedBand = static_cast<uint16_t>(~0x0008);
    EXPECT_TRUE(rig.shows(165, 19, LCD_BLACK));
    EXPECT_TRUE(rig.shows(165, 20, kInvertedBand));
    EXPECT_TRUE(rig.shows(165, 219, kInvertedBand));
    EXPECT_TRUE(rig.shows(165, 220, kDarkGrey));
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_YELLOW, 2, 110), "<");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_YELLOW, 305, 110), ">");
    std::optional<Readout> r = parseReadout(rig.readout());
    ASSERT_TRUE(r) << rig.readout();
    const Complex z125 = smoothed(s, 125, 1);
    EXPECT_EQ(r->mhz, 14.250);
    EXPECT_NEAR(r->r, z125.real(), 0.3);
    EXPECT_NEAR(r->x, z125.imag(), 0.3);
    EXPECT_NEAR(r->vswr, vswrOf(z125), 0.02);
    EXPECT_NEAR(r->loss, -10 * std::log10(std::abs(reflection(z125))), 0.05);
    expectCursorStepErases(rig, "VSWR");

    // R/X: values from -31 to 108 ohm give ticks of 20 from -40 to 120, the line of 0 olive.
    rig.tap(kMiddleX, kCursorRowY);
    rig.screenshot("resonant-rx");
    EXPECT_EQ(rig.graphTitle(), "R/X graph: 14000 kHz + 500 kHz");
    for (int k = 0; k <= 8; k++)
    {
        SCOPED_TRACE(testing::Message() << "tick " << k);
        EXPECT_EQ(rig.rig.text(FONT_SDIGITS, LCD_WHITE, 10, 218 - 25 * k, 30), std::to_string(-40 + 20 * k));
        EXPECT_TRUE(rig.shows(43, 220 - 25 * k, k == 2 ? kOlive : kDarkGrey));
    }
    for (int i = 0; i < 250; i++)
    {
        const Complex z = smoothed(s, i, 1);
        const int rRow = 219 - static_cast<int>(std::lround((z.real() + 40) * 1.25));
        const int xRow = 219 - static_cast<int>(std::lround((z.imag() + 40) * 1.25));
        if (i == 125 || std::abs(rRow - xRow) < 3)
            continue; // the cursor, and where the traces cross
        EXPECT_TRUE(hasRowNear(rowsOf(rig, 40 + i, LCD_GREEN), rRow)) << "R of point " << i;
        EXPECT_TRUE(hasRowNear(rowsOf(rig, 40 + i, LCD_RED), xRow)) << "X of point " << i;
    }
    expectCursorStepErases(rig, "R/X");

    // Smith chart: the smoothed trace on the load's reflection, the end marked red.
    rig.tap(kMiddleX, kCursorRowY);
    rig.screenshot("resonant-smith");
    EXPECT_EQ(rig.smithTitle(), "Smith chart: 14000 kHz + 500 kHz, red pt. is end");
    auto onChart = [](Complex g) { return std::pair<int, int>(std::lround(100 * g.real() + 160), std::lround(120 - 100 * g.imag())); };
    for (int i = 0; i < 250; i += 10)
    {
        const auto [x, y] = onChart(reflection(smoothed(s, i, 1)));
        bool near = false;
        for (int dx = -1; dx <= 1; dx++)
            near |= hasRowNear(rowsOf(rig, x + dx, LCD_GREEN), y);
        EXPECT_TRUE(near) << "point " << i << " at " << x << ", " << y;
    }
    const auto [ex, ey] = onChart(reflection(smoothed(s, 249, 1)));
    int redNear = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            redNear += rig.shows(ex + dx, ey + dy, LCD_RED);
    EXPECT_EQ(redNear, 5) << "end mark at " << ex << ", " << ey;
    expectCursorStepErases(rig, "Smith");

    // Down to the resonance, one point per poll: the match reads VSWR 1 and no loss figure.
    rig.tap(kLeftX, kCursorRowY, 125 - resonance);
    r = parseReadout(rig.readout());
    ASSERT_TRUE(r) << rig.readout();
    EXPECT_NEAR(r->mhz, s.hz[resonance] / 1e6, 1e-6);
    EXPECT_NEAR(r->vswr, 1.0, 0.015);
    EXPECT_EQ(r->loss, 99.0);
    EXPECT_TRUE(rig.board.faults().empty());
}

TEST(PanoramicSweep, CursorStopsAtTheEndsWhereSmoothingRepeatsTheEndPoints)
{
    struct Case
    {
        const char* name;
        uint32_t f1;
        uint16_t span;
        const char* load;
        int direction; // -1: to point 0, +1: to point 249
        int halfWindow;
        double firstHz, lastHz;
    };
    const Case cases[] = {
        // 1 to 26 MHz: the capacitor's reactance rises by 14 ohm from point 0 to 1.
        {"low band, 3 points", 1000, 6, "rlc:series,r=50,c=1n", -1, 1, 1.0e6, 25.9e6},
        // The 144 MHz setting, whatever span was stored: 143.000 to 147.980 MHz, and a
        // circuit resonating at 147 MHz whose reactance rises by 10 ohm a point.
        {"144 MHz, 15 points", 143000, 2, "rlc:series,r=50,l=40u,c=0.0293p", +1, 7, 143.0e6, 147.98e6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanoramicRig rig(c.load);
        rig.storeSettings(c.f1, c.span);
        rig.start();
        rig.scan();
        ASSERT_EQ(rig.load.queries().size(), 250u);
        const Sweep s = sweepOf(rig);
        EXPECT_NEAR(s.hz.front(), c.firstHz, 1);
        EXPECT_NEAR(s.hz.back(), c.lastHz, 1);
        rig.tap(c.direction < 0 ? kLeftX : kRightX, kCursorRowY, 130, millis(100));
        const std::string line = rig.readout();
        std::optional<Readout> r = parseReadout(line);
        ASSERT_TRUE(r) << line;
        const int end = c.direction < 0 ? 0 : 249;
        EXPECT_NEAR(r->mhz, (end == 0 ? c.firstHz : c.lastHz) / 1e6, 1e-6);
        const Complex expected = smoothed(s, end, c.halfWindow);
        // The other smoothing, or none, would read far off.
        ASSERT_GT(std::abs(smoothed(s, end, 8 - c.halfWindow).imag() - expected.imag()), 4.0);
        ASSERT_GT(std::abs(s.z[end].imag() - expected.imag()), 4.0);
        EXPECT_NEAR(r->x, expected.imag(), 1.5);
        EXPECT_NEAR(r->r, expected.real(), 1.5);

        // At the end a further step changes nothing.
        const RgbImage atEnd = rig.lcd.image();
        rig.tap(c.direction < 0 ? kLeftX : kRightX, kCursorRowY);
        EXPECT_TRUE(rig.lcd.image() == atEnd);
        EXPECT_TRUE(rig.board.faults().empty());
    }
}

// A Touchstone file of a load of 2500 - j3000 ohm around 14 MHz.
std::string writeLimitsFile()
{
    const std::string path = std::string(QORAX_PANORAMIC_OUTPUT_DIR) + "/panoramic-limits.s1p";
    std::ofstream file(path);
    file.precision(12);
    const Complex s = reflection(Complex(2500, -3000));
    file << "# MHz S RI R 50\n";
    for (double mhz : {13.9, 14.6})
        file << mhz << " " << s.real() << " " << s.imag() << "\n";
    return std::string("s1p:") + path;
}

TEST(PanoramicSweep, ValuesTheGraphsCannotShowAreStoredAsZeroOrLimited)
{
    {
        SCOPED_TRACE("open port: channel I holds only noise, so R and X are huge and at random");
        PanoramicRig rig("r:1e30");
        rig.start();
        rig.scan();
        const std::optional<Readout> r = parseReadout(rig.readout());
        ASSERT_TRUE(r) << rig.readout();
        EXPECT_GE(r->r, 0.0);
        EXPECT_LE(r->r, 1999.0);
        EXPECT_LE(std::abs(r->x), 1999.0);
        EXPECT_TRUE(rig.board.faults().empty());
    }
    {
        SCOPED_TRACE("R and X beyond 1999 ohm");
        PanoramicRig rig(writeLimitsFile());
        rig.start();
        rig.scan();
        EXPECT_NE(rig.readout().find("Z 1999.0-1999.0"), std::string::npos) << rig.readout();
        // R/X from -1999 to 1999 ohm: ticks of 1000.
        rig.tap(kMiddleX, kCursorRowY);
        for (int k = 0; k <= 4; k++)
            EXPECT_EQ(rig.rig.text(FONT_SDIGITS, LCD_WHITE, 10, 218 - 50 * k, 30), std::to_string(-2000 + 1000 * k));
        EXPECT_TRUE(rig.board.faults().empty());
    }
}
} // namespace
