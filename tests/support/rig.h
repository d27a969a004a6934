// The assembled instrument with its firmware, as every test that runs the firmware meets
// it: one start-up, the finger on the panel, the screen, the serial line and the settings,
// and a check when the rig goes that the run ended without a board fault.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/assembly.h"
#include "lcd/font.h"
#include "settings.h"

enum class Firmware
{
    Main,   // the whole main: start-up screen, configuration window, the window cycle
    Window, // the drivers' start-up as main does it, then one window, entered again each time it returns
    Image,  // the chip's image (RigOptions::image) on the emulated core
    None,   // the firmware's memory only: the test calls the drivers on its own thread
};

struct RigOptions
{
    Firmware firmware = Firmware::Main;
    void (*window)() = nullptr; // Firmware::Window's
    std::string image;          // Firmware::Image's ELF file
    qorax_sim::InstrumentConfig instrument; // the load, the front end, the panel, the LCD
    // An ideal calibration in the touch page before power-on; otherwise the page is as
    // `state` left it, or erased.
    bool touchCalibrated = true;
    std::optional<vboard::PersistentState> state; // flash and backup from a previous power cycle
    bool quietFaults = false; // the test provokes faults and checks board.faults() itself
};

// The ideal front end and a noise-free panel, so readings are the load's and taps on a
// region's edge pixels land there; with `window` looped, or the whole main.
RigOptions idealRig(const std::string& load, void (*window)() = nullptr);

// Fails the test when `board` reported a misuse of the hardware.
void expectNoFaults(const vboard::Board& board);

// The instrument with the firmware's memory and nothing running: the test starts the
// drivers (Rig::startDrivers) and calls the firmware's operations on its own thread. The
// touch page is as `state` left it.
RigOptions driverRig(std::optional<vboard::PersistentState> state = std::nullopt);

class Rig : public qorax_sim::Assembly
{
public:
    explicit Rig(RigOptions options = {});
    // Fails the test when the board reported a fault (unless quiet) and keeps a screenshot
    // of a failed test.
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Powers on, then runs `settle`.
    void start(vboard::Picos settle = 0);
    void run(vboard::Picos duration) { board.runFor(duration); }
    // Runs until `done` holds, looking every millisecond (board.runUntil looks at every
    // access, for what must be caught at once); false after `limit`.
    bool runUntil(const std::function<bool()>& done, vboard::Picos limit);
    // Firmware::None's start-up: main's, on the test's thread.
    void startDrivers();
    // How often the looped window has returned since the rig was made.
    int windowExits() const;

    // ---- the panel ----------------------------------------------------------------
    // A finger down at (x, y) until the firmware has read `polls` touch samples of it,
    // lifted just after, then `after` for what it started.
    void tap(double x, double y, vboard::Picos after = vboard::millis(30), int polls = 1);
    // A finger down at (x, y) for `duration`, however often it is read, then `after`.
    void hold(double x, double y, vboard::Picos duration, vboard::Picos after = vboard::millis(500));

    // ---- the screen ---------------------------------------------------------------
    uint16_t pixel(int x, int y) const { return lcd.content(x, y); }
    bool shows(int x, int y, uint16_t colour) const { return pixel(x, y) == colour; }
    // The pixels of `colour` in rows y0..y1.
    int count(uint16_t colour, int y0 = 0, int y1 = vboard::LcdController::kScreenHeight - 1) const;
    std::vector<uint16_t> screen() const;
    // The text in `font` and colour `fg` from (x, y), its first glyph's top-left corner.
    std::string text(FONTS font, uint16_t fg, int x, int y, int width = vboard::LcdController::kScreenWidth) const;
    // The same where the left edge is not known, somewhere in [xFrom, xTo].
    std::string findText(FONTS font, uint16_t fg, int xFrom, int xTo, int y) const;
    // screenshots/<name>.png in the working directory, for people to look at.
    void screenshot(const std::string& name) const;
    void expectGolden(const std::string& goldenDir, const std::string& name) const;

    // ---- the serial line ----------------------------------------------------------
    // Bytes sent before the remote-control window drains its queue are discarded: empty
    // lines, which cannot be cut in two, until one is answered. True when the answer was
    // the window's ERROR; what came is cleared.
    bool knock();
    // Sends `input` and returns what came once `lines` replies ended with CR and the line
    // then stayed quiet for `quiet`.
    std::string exchange(const std::string& input, size_t lines, vboard::Picos quiet = vboard::millis(30));
    // Sends `line` and a CR; the reply up to its final OK or ERROR line (or the version),
    // or what came within `limit`.
    std::string command(const std::string& line, vboard::Picos limit = vboard::seconds(10));

    // ---- what outlives a power-off ------------------------------------------------
    Settings settings() { return Settings(board.backup()); }
    // A word of the flash as the firmware reads it, and whether [address, +bytes) is erased.
    uint32_t word(uint32_t address) const;
    bool erased(uint32_t address, uint32_t bytes) const;

    vboard::LcdController& lcd;
    vboard::Tsc2046& touch;
    vboard::Usart3& serial;

private:
    bool quiet_;
};

// The fixture of the tests that call the firmware's operations themselves on a rig of
// driverRig(); `board` is the rig's.
class DriverRigTest : public ::testing::Test
{
protected:
    explicit DriverRigTest(RigOptions options = driverRig()) : rig(std::move(options)) {}

    Rig rig;
    vboard::Board& board = rig.board;
};

// The same for a test that provokes faults and checks board.faults() itself.
RigOptions quietDriverRig();
