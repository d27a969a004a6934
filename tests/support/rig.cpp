/*
 * Builds the simulated instrument from a RigOptions and drives it from the test's thread. The
 * options pass through assemblyOptions and boardOptions into the Assembly base, and the saved
 * state is moved out of them on the way. After that, nothing happens until a method lets simulated
 * time pass: touches and serial bytes are handed to the device models first, then board.runFor or
 * board.runUntil gives the firmware time to react. Rigs that loop a window share g_window and
 * g_exits, which are set while their options are converted, before the board exists.
 */
#include "rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/host/firmware_image.h"
#include "golden_image.h"
#include "main.h"
#include "host/png_file.h"
#include "remote_command.h"
#include "sim/screen_text.h"

using namespace vboard;

namespace
{
// Firmware::Window's; set before the board boots, then read only by the firmware thread,
// which takes turns with the test's. One such rig at a time, as there is one firmware.
void (*g_window)() = nullptr;
// Goes back to 0 only when the options of a Window rig are converted; other rigs leave it as it
// was.
int g_exits = 0;

int loopedMain()
{
    MAIN_StartDrivers();
    for (;;)
    {
        g_window();
        // Counted after the return, so a window still in its first pass reads as 0.
        g_exits++;
    }
}

// One touch reading: five samples of two conversions.
constexpr unsigned kConversionsPerPoll = 10;

// Takes the options by reference because it moves `state` out of them; the plain fields stay
// readable for the callers.
BoardOptions boardOptions(RigOptions& options)
{
    BoardOptions board;
    board.state = std::move(options.state);
    board.quietFaults = options.quietFaults;
    switch (options.firmware)
    {
    case Firmware::Image:
        return board; // the core brings its own
    case Firmware::Window:
    {
        // Static because the board is given its address, which must outlive this call. It is built
        // once yet serves every window, as loopedMain finds the window through g_window.
        static const FirmwareImage looped{qorax_host::firmwareImage().resetMemory, &loopedMain,
                                          qorax_host::firmwareImage().exception};
        g_window = options.window;
        g_exits = 0;
        board.firmware = &looped;
        return board;
    }
    // Main and None both end here with the same firmware, so a None rig stays idle only while the
    // test does not call start().
    default:
        return qorax_host::withFirmware(std::move(board));
    }
}

qorax_sim::AssemblyOptions assemblyOptions(RigOptions& options)
{
    qorax_sim::AssemblyOptions assembly;
    assembly.board = boardOptions(options);
    if (options.firmware == Firmware::Image)
        assembly.image.emplace(options.image);
    assembly.instrument = options.instrument;
    assembly.touchCalibrated = options.touchCalibrated;
    return assembly;
}

size_t carriageReturns(const std::vector<LineByte>& bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), [](const LineByte& b) { return b.value == '\r'; });
}
} // namespace

RigOptions idealRig(const std::string& load, void (*window)())
{
    RigOptions options;
    options.firmware = window ? Firmware::Window : Firmware::Main;
    options.window = window;
    options.instrument.load = load;
    options.instrument.idealFrontEnd = true;
    options.instrument.panel.noise = 0;
    return options;
}

RigOptions driverRig(std::optional<PersistentState> state)
{
    RigOptions options;
    options.firmware = Firmware::None;
    options.touchCalibrated = false;
    options.state = std::move(state);
    return options;
}

RigOptions quietDriverRig()
{
    RigOptions options = driverRig();
    options.quietFaults = true;
    return options;
}

void expectNoFaults(const Board& board)
{
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(board.faults().empty()) << board.faults().front();
}

// The base is built first, so the references bind to devices that already exist. Reading
// quietFaults after assemblyOptions has run is fine, since only `state` was moved from.
Rig::Rig(RigOptions options)
    : Assembly(assemblyOptions(options)),
      lcd(instrument.lcd()),
      touch(instrument.touch()),
      serial(instrument.serial()),
      quiet_(options.quietFaults)
{
}

// The body runs before the Assembly base is destroyed, so the board and LCD can still be read.
// Faults are checked first, so that a fault alone marks the test as failed and gets its
// screenshot.
Rig::~Rig()
{
    if (!quiet_)
        expectNoFaults(board);
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        test && test->result()->Failed())
        screenshot(std::string(test->test_suite_name()) + "." + test->name() + "-failed");
}

void Rig::start(Picos settle)
{
    board.boot();
    board.runFor(settle);
}

// `done` is checked before any time passes and once more at the limit itself. The last step is cut
// to fit: a limit of 2.5 ms runs 1, 1 and 0.5 ms.
bool Rig::runUntil(const std::function<bool()>& done, Picos limit)
{
    const Picos end = board.now() + limit;
    while (!done())
    {
        if (board.now() >= end)
            return false;
        board.runFor(std::min(millis(1), end - board.now()));
    }
    return true;
}

void Rig::startDrivers() { MAIN_StartDrivers(); }

int Rig::windowExits() const { return g_exits; }

void Rig::tap(double x, double y, Picos after, int polls)
{
    // The count runs on from earlier touches, so the target is relative: from 40 conversions, two
    // polls wait for 60.
    const unsigned before = touch.conversions();
    touch.hold(x, y, board.now());
    // Generous: a window reads the panel only between its measurements.
    EXPECT_TRUE(board.runUntil([&] { return touch.conversions() >= before + polls * kConversionsPerPoll; },
                               seconds(60)))
        << "the firmware never read the panel at " << x << ", " << y;
    // The last sample's pen check comes just after its conversion.
    touch.release(board.now() + millis(2));
    // Covers the 2 ms until the finger lifts as well, so `after` counts from the lift.
    board.runFor(millis(2) + after);
}

void Rig::hold(double x, double y, Picos duration, Picos after)
{
    touch.press(x, y, board.now(), duration);
    board.runFor(duration + after);
}

int Rig::count(uint16_t colour, int y0, int y1) const
{
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = 0; x < LcdController::kScreenWidth; x++)
            n += shows(x, y, colour);
    return n;
}

// Row by row from the top: pixel (x, y) is at index y * kScreenWidth + x.
std::vector<uint16_t> Rig::screen() const
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < LcdController::kScreenHeight; y++)
        for (int x = 0; x < LcdController::kScreenWidth; x++)
            pixels.push_back(pixel(x, y));
    return pixels;
}

std::string Rig::text(FONTS font, uint16_t fg, int x, int y, int width) const
{
    return readText(lcd, font, fg, x, y, width);
}

std::string Rig::findText(FONTS font, uint16_t fg, int xFrom, int xTo, int y) const
{
    // The :: is needed, as the plain name would find this member instead of the free function.
    return ::findText(lcd, font, fg, xFrom, xTo, y);
}

void Rig::screenshot(const std::string& name) const
{
    std::filesystem::create_directories("screenshots");
    vboard::writePng("screenshots/" + name + ".png", lcd.image());
}

void Rig::expectGolden(const std::string& goldenDir, const std::string& name) const
{
    expectMatchesGolden(lcd.image(), goldenDir, name);
}

// The firmware's address is used directly as a pointer of this process, so it must be mapped here.
// The copy also allows an unaligned address.
uint32_t Rig::word(uint32_t address) const
{
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof w);
    return w;
}

// Goes by whole words, so a length of 6 looks at 8 bytes; a length of 0 counts as erased.
bool Rig::erased(uint32_t address, uint32_t bytes) const
{
    for (uint32_t a = address; a < address + bytes; a += 4)
        if (word(a) != 0xFFFFFFFFu)
            return false;
    return true;
}

bool Rig::knock()
{
    for (int i = 0; i < 50 && serial.transmitted().empty(); i++)
    {
        serial.receive("\r");
        board.runFor(millis(100));
    }
    const bool answered = serial.transmittedText() == "ERROR\r";
    serial.clearTransmitted();
    return answered;
}

// Running out of the 10 s is not reported: the caller gets whatever arrived. Bytes sent during
// `quiet` are part of the result too.
std::string Rig::exchange(const std::string& input, size_t lines, Picos quiet)
{
    serial.clearTransmitted();
    serial.receive(input);
    board.runUntil([&] { return carriageReturns(serial.transmitted()) >= lines; }, seconds(10));
    board.runFor(quiet);
    return serial.transmittedText();
}

std::string Rig::command(const std::string& line, Picos limit) { return remoteCommand(*this, line, limit); }
