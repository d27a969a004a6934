// The configuration window on the assembled instrument, driven by taps as a user would.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "lcd/LCD.h"
#include "osl/osl_cal.h"
#include "window/configwnd.h"
#include "rig.h"
#include "sim/storage_map.h"

using namespace vboard;

namespace
{
constexpr uint32_t kFileA = qorax_storage::kCalibrationFiles[0];

// Screen places of the main screen and the sub-screens.
constexpr int kFileNameX = 220, kTopY = 15;
constexpr int kClockY = 65, kOslY = 115, kHwY = 165, kExitY = 225;
constexpr int kXtalUpX = 250, kXtalDownX = 60, kXtalY = 85;
constexpr int kShortY = 65, kOpenY = 115, kGoY = 165, kPromptY = 120;

RigOptions configurationWindow()
{
    RigOptions options;
    options.firmware = Firmware::Window;
    options.window = &CONFIG_Proc;
    return options;
}

class ConfigWindow
{
public:
    explicit ConfigWindow(uint32_t fGen = 14000000, int xtalCorr = 0)
        : rig(configurationWindow()), board(rig.board), instrument(rig.instrument)
    {
        rig.settings().setGeneratorHz(fGen);
        rig.settings().setCrystalCorrection(xtalCorr);
    }

    void start() { rig.start(millis(1000)); }
    // A short tap triggers a held-button action once; the window then settles.
    void tap(int x, int y, Picos duration = millis(30), Picos settle = millis(400)) { rig.hold(x, y, duration, settle); }

    uint32_t storedFGen() { return rig.settings().generatorHz(); }
    int storedXtalCorr() { return rig.settings().crystalCorrection(); }
    double testSignalHz() { return instrument.synth().output(0).enabled ? instrument.synth().output(0).hz : 0.0; }

    int count(uint16_t colour, int y0, int y1) { return rig.count(colour, y0, y1); }
    std::vector<uint16_t> screen() { return rig.screen(); }
    bool showsMainScreen()
    {
        return count(LCD_WHITE, 50, 81) > 100 && count(LCD_WHITE, 150, 181) > 100 && count(LCD_GREEN, 200, 239) > 50;
    }
    int exits() const { return rig.windowExits(); }

    Rig rig;
    Board& board;
    qorax_sim::Instrument& instrument;
};

// Within the crystal's tolerance, far from the next 5 kHz step at the lowest frequency.
::testing::AssertionResult signalAt(double hz, double want)
{
    if (std::abs(hz - want) <= 1e-3 * want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "test signal " << hz << " Hz, expected " << want;
}

TEST(ConfigurationWindow, FileSelectionCyclesThroughTheFilesAndBackToNone)
{
    ConfigWindow w;
    w.start();
    ASSERT_TRUE(w.showsMainScreen());
    EXPECT_EQ(OSL_GetSelected(), -1);
    EXPECT_GT(w.count(LCD_GRAY, 100, 131), 100) << "OSL calibration is grey without a file";
    const int noneWidth = w.count(LCD_WHITE, 0, 31);

    // With no file the grey line does nothing, not even a redraw into another screen.
    const std::vector<uint16_t> before = w.screen();
    w.tap(160, kOslY);
    EXPECT_EQ(w.screen(), before);

    const int expected[] = {0, 1, 2, -1};
    std::vector<int> widths;
    for (int selection : expected)
    {
        w.tap(kFileNameX, kTopY);
        EXPECT_EQ(OSL_GetSelected(), selection);
        EXPECT_EQ(w.count(LCD_GRAY, 100, 131) > 0, selection == -1) << selection;
        EXPECT_EQ(w.count(LCD_WHITE, 100, 131) > 100, selection != -1) << selection;
        widths.push_back(w.count(LCD_WHITE, 0, 31));
    }
    EXPECT_NE(widths[0], noneWidth) << "the name A is shown";
    EXPECT_EQ(widths[3], noneWidth) << "the name None again";
    // Beside the name the top line does nothing.
    w.tap(100, kTopY);
    w.tap(305, kTopY);
    EXPECT_EQ(OSL_GetSelected(), -1);
    EXPECT_EQ(w.exits(), 0);
}

TEST(ConfigurationWindow, ExitReturnsOnceTheFingerIsLifted)
{
    ConfigWindow w;
    w.start();
    w.instrument.touch().press(160, kExitY, w.board.now() + millis(5), millis(600));
    w.board.runFor(millis(400));
    EXPECT_EQ(w.exits(), 0) << "still held";
    w.board.runFor(millis(400));
    EXPECT_EQ(w.exits(), 1);
}

struct ClockStep
{
    const char* what;
    uint32_t stored;
    int buttonX; // 0: no tap, only the screen opened
    uint32_t shownAtOpening;
    uint32_t after;
};

const ClockStep kClockSteps[] = {
    {"down 5 kHz at the lowest", 100000, 132, 100000, 100000},
    {"up 5 kHz at the highest", 55000000, 185, 55000000, 55000000},
    {"up 100 kHz off its steps", 14125000, 238, 14125000, 14200000},
    {"down 100 kHz off its steps", 14125000, 79, 14125000, 14000000},
    {"down 1 MHz below 1 MHz", 500000, 26, 500000, 1000000},
    {"down 1 MHz to the lowest", 1500000, 26, 1500000, 100000},
    {"down 1 MHz", 2345000, 26, 2345000, 1000000},
    {"up 1 MHz", 2345000, 292, 2345000, 3000000},
    {"up 5 kHz", 2345000, 185, 2345000, 2350000},
    {"down 5 kHz", 2345000, 132, 2345000, 2340000},
    {"stored above the range", 60000000, 0, 14000000, 60000000},
    {"stored off the 5 kHz steps", 14001000, 0, 14000000, 14001000},
};

TEST(ConfigurationWindow, ClockScreenStepsTheTestFrequencyAndSavesIt)
{
    for (const ClockStep& c : kClockSteps)
    {
        ConfigWindow w(c.stored);
        w.start();
        w.tap(160, kClockY);
        EXPECT_TRUE(signalAt(w.testSignalHz(), c.shownAtOpening)) << c.what;
        if (c.buttonX)
        {
            w.tap(c.buttonX, kTopY);
            EXPECT_TRUE(signalAt(w.testSignalHz(), c.after)) << c.what;
        }
        EXPECT_EQ(w.storedFGen(), c.after) << c.what;
    }
}
} // namespace

namespace
{
struct HeldCorrection
{
    const char* what;
    int stored;
    int buttonX;
    std::vector<int> values; // each value saved while the button is held
};

TEST(ConfigurationWindow, HeldCorrectionButtonSpeedsUpAfterTenStepsAndStopsAtTheLimit)
{
    const HeldCorrection cases[] = {
        {"up", 4900, kXtalUpX, {4900, 4901, 4902, 4903, 4904, 4905, 4906, 4907, 4908, 4909, 4910, 4930, 4950, 4970, 4990, 5000}},
        {"down", -4995, kXtalDownX, {-4995, -4996, -4997, -4998, -4999, -5000}},
    };
    for (const HeldCorrection& c : cases)
    {
        ConfigWindow w(14000000, c.stored);
        w.start();
        w.tap(160, kClockY);
        const double before = w.testSignalHz();
        std::vector<int> values{w.storedXtalCorr()};
        w.instrument.touch().press(c.buttonX, kXtalY, w.board.now() + millis(5), millis(1500));
        for (int i = 0; i < 400; i++)
        {
            w.board.runFor(millis(5));
            if (w.storedXtalCorr() != values.back())
                values.push_back(w.storedXtalCorr());
        }
        EXPECT_EQ(values, c.values) << c.what;

        // The synthesizer is set up again for the corrected crystal frequency.
        const double crystalBefore = 27e6 + c.stored, crystalAfter = 27e6 + c.values.back();
        EXPECT_NEAR(w.testSignalHz(), before * crystalBefore / crystalAfter, 1.0) << c.what;

        // A new press starts again with the small step.
        w.tap(c.buttonX == kXtalUpX ? kXtalDownX : kXtalUpX, kXtalY);
        EXPECT_EQ(w.storedXtalCorr(), c.values.back() + (c.buttonX == kXtalUpX ? -1 : 1)) << c.what;

        // Back on the main screen the test signal is left running.
        w.tap(160, kExitY);
        EXPECT_TRUE(w.showsMainScreen()) << c.what;
        EXPECT_GT(w.testSignalHz(), 0.0) << c.what;
        EXPECT_EQ(w.exits(), 0) << c.what;
    }
}

TEST(ConfigurationWindow, StandardsScreenCyclesTheResistancesOfTheStandards)
{
    ConfigWindow w;
    w.start();
    w.tap(kFileNameX, kTopY);
    w.tap(160, kOslY);
    ASSERT_FALSE(w.showsMainScreen());
    EXPECT_GT(w.count(LCD_RED, 150, 181), 500) << "the GO button";

    for (float ohms : {10.0f, 0.0f, 5.0f})
    {
        w.tap(160, kShortY);
        EXPECT_EQ(OSL_RSHORT, ohms);
        EXPECT_FLOAT_EQ(gammaShort.re, (ohms - 50.0f) / (ohms + 50.0f));
    }
    for (float ohms : {99999.0f, 300.0f, 333.0f, 500.0f})
    {
        w.tap(160, kOpenY);
        EXPECT_EQ(OSL_ROPEN, ohms);
        EXPECT_FLOAT_EQ(gammaOpen.re, (ohms - 50.0f) / (ohms + 50.0f));
    }
    w.tap(160, kExitY);
    EXPECT_TRUE(w.showsMainScreen());
    EXPECT_EQ(OSL_GetSelected(), 0) << "the selection stays";
    EXPECT_EQ(w.exits(), 0);
}

// File A holds a valid calibration before each attempt.
struct OslAttempt
{
    const char* what;
    std::optional<FlashOp> failing; // the first operation of that kind fails
    int promptTapY;
    uint32_t stateAfter;
    bool message; // a red message that waits for a tap; else straight back
};

const OslAttempt kOslAttempts[] = {
    {"cancelled at the short prompt", std::nullopt, 220, 0xFFFFFFF0u, false},
    {"clearing fails", FlashOp::Erase, kPromptY, 0xFFFFFFF0u, true},
    {"short scan fails", FlashOp::Program, kPromptY, 0xFFFFFFFFu, true},
};

TEST(ConfigurationWindow, OslCalibrationStopsAtAFailureOrACancelAndShowsIt)
{
    for (const OslAttempt& c : kOslAttempts)
    {
        ConfigWindow w;
        uint8_t* state = w.board.flash().cells() + (kFileA - Flash::kBase) + 24;
        std::memcpy(state, "\xF0\xFF\xFF\xFF", 4);
        w.start();
        w.tap(kFileNameX, kTopY);
        w.tap(160, kOslY);
        w.tap(160, kGoY);
        EXPECT_GT(w.count(LCD_RED, 100, 131), 100) << c.what << ": the short prompt";
        if (c.failing)
            w.board.flash().injectFault(*c.failing, 1, FlashFault::Error);
        // Clearing the file's 16 pages takes a third of a second.
        w.tap(160, c.promptTapY, millis(30), millis(1500));
        uint32_t word;
        std::memcpy(&word, state, 4);
        EXPECT_EQ(word, c.stateAfter) << c.what;
        if (c.message)
        {
            EXPECT_GT(w.count(LCD_RED, 100, 131), 100) << c.what << ": the message";
            EXPECT_FALSE(w.showsMainScreen()) << c.what << ": waits for a tap";
            w.tap(160, 20);
        }
        EXPECT_TRUE(w.showsMainScreen()) << c.what;
    }
}

TEST(ConfigurationWindow, HardwareCalibrationExitsAtOnceOrReportsAFailedScan)
{
    {
        ConfigWindow w;
        w.start();
        w.tap(160, kHwY);
        EXPECT_GT(w.count(LCD_YELLOW, 70, 110), 100) << "the jumper instructions";
        const unsigned erases = w.board.flash().erases();
        w.tap(160, 220);
        EXPECT_TRUE(w.showsMainScreen()) << "Exit returns at once";
        EXPECT_EQ(w.board.flash().erases(), erases);
    }
    {
        ConfigWindow w;
        w.start();
        w.tap(160, kHwY);
        // The scan is marked begun (two half-words), then the first entry fails to program.
        w.board.flash().injectFault(FlashOp::Program, 3, FlashFault::Error);
        w.tap(160, 95);
        EXPECT_GT(w.count(LCD_RED, 100, 131), 100) << "FAILED";
        EXPECT_GT(w.count(LCD_YELLOW, 70, 90), 100) << "back to the normal position";
        w.tap(160, 20);
        EXPECT_TRUE(w.showsMainScreen());
    }
}
} // namespace

namespace
{
// A whole calibration of file A through the window, each standard on the port when its
// prompt asks for it.
struct OslRun
{
    const char* name;
    bool cancelledFirst; // a calibration cancelled at the open prompt comes before it
    const char* standards[3];
    bool succeeds;
};

void PrintTo(const OslRun& r, std::ostream* os) { *os << r.name; }

class OslCalibrationRun : public ::testing::TestWithParam<OslRun>
{
protected:
    // Line 100 carries the prompts (red), the scans' progress (purple) and the outcome.
    bool waitForLine100(uint16_t colour, Picos limit = seconds(60))
    {
        for (Picos waited = 0; waited < limit; waited += millis(250))
        {
            if (w.count(colour, 100, 131) > 100)
                return true;
            w.board.runFor(millis(250));
        }
        return false;
    }
    // Puts the standard on the port, taps the prompt and waits for the scan to end.
    void scan(const char* standard, uint16_t then)
    {
        w.instrument.setLoad(standard);
        // Clearing the file and the messages around it take about a second.
        w.tap(160, kPromptY, millis(30), millis(1500));
        ASSERT_TRUE(waitForLine100(then)) << standard;
    }
    void openStandardsScreen()
    {
        w.tap(160, kOslY);
        w.tap(160, kGoY);
        ASSERT_TRUE(waitForLine100(LCD_RED)) << "the short prompt";
    }
    uint32_t stateWord()
    {
        uint32_t word;
        std::memcpy(&word, w.board.flash().cells() + (kFileA - Flash::kBase) + 24, 4);
        return word;
    }

    ConfigWindow w;
};

TEST_P(OslCalibrationRun, EndsWithItsOutcomeOnScreenAndInTheFile)
{
    const OslRun& c = GetParam();
    w.start();
    w.tap(kFileNameX, kTopY);
    if (c.cancelledFirst)
    {
        openStandardsScreen();
        scan("r:5", LCD_RED);
        scan("r:50", LCD_RED);
        // At the open prompt; the same tap also leaves the message it brings up.
        w.tap(160, 220);
        ASSERT_TRUE(w.showsMainScreen());
    }
    openStandardsScreen();
    scan(c.standards[0], LCD_RED);
    scan(c.standards[1], LCD_RED);
    scan(c.standards[2], c.succeeds ? LCD_GREEN : LCD_RED);
    EXPECT_EQ(stateWord() == OSL_FILE_VALID, c.succeeds);
    w.tap(160, 20);
    EXPECT_TRUE(w.showsMainScreen());
}

INSTANTIATE_TEST_SUITE_P(Calibrations, OslCalibrationRun,
                         ::testing::Values(OslRun{"after_a_cancelled_one", true, {"r:5", "r:50", "r:500"}, true},
                                           OslRun{"one_load_for_all", false, {"r:50", "r:50", "r:50"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
