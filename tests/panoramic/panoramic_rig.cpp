#include "panoramic_rig.h"

#include "analog/load_description.h"
#include "png_file.h"
#include "screen_text.h"
#include "window/panvswr2.h"
#include "window_firmware.h"

using namespace vboard;

namespace
{
// F1 in DR7 (low half) and DR8, the span in DR9.
constexpr int kF1Low = 7;
constexpr int kF1High = 8;
constexpr int kSpan = 9;
// The crystal correction in DR10: none, stored plus 32767.
constexpr int kXtalCorr = 10;
constexpr uint16_t kNoXtalCorr = 32767;
// One TOUCH_Poll: five samples of two channels.
constexpr unsigned kConversionsPerPoll = 10;
} // namespace

RecordingLoad::RecordingLoad(const Board& board, const std::string& description)
    : board_(board), inner_(parseLoad(description))
{
}

std::complex<double> RecordingLoad::impedance(double hz) const
{
    queries_.push_back({hz, board_.now()});
    return inner_->impedance(hz);
}

PanoramicRig::PanoramicRig(const std::string& loadDescription)
    : board(window_firmware::looped(&PANVSWR2_Proc)),
      load(board, loadDescription),
      instrument(board, window_firmware::idealInstrument(loadDescription)),
      lcd(instrument.lcd()),
      touch(instrument.touch())
{
    instrument.frontEnd().setLoad(&load);
    instrument.storeIdealTouchCalibration();
    board.backup().setData(kXtalCorr, kNoXtalCorr);
    touch.onConversion([this](unsigned, uint16_t) {
        if (touch.conversions() % kConversionsPerPoll == 0)
            pollsSeen_.push_back(board.now());
    });
}

void PanoramicRig::storeSettings(uint32_t f1, uint16_t span)
{
    board.backup().setData(kF1Low, static_cast<uint16_t>(f1 & 0xFFFF));
    board.backup().setData(kF1High, static_cast<uint16_t>(f1 >> 16));
    board.backup().setData(kSpan, span);
}

uint32_t PanoramicRig::storedF1() const
{
    BackupDomain& backup = const_cast<Board&>(board).backup();
    return backup.data(kF1Low) | static_cast<uint32_t>(backup.data(kF1High)) << 16;
}

uint16_t PanoramicRig::storedSpan() const { return const_cast<Board&>(board).backup().data(kSpan); }

int PanoramicRig::exits() const { return window_firmware::exits(); }

void PanoramicRig::start()
{
    board.boot();
    board.runFor(millis(1500));
}

void PanoramicRig::tap(int x, int y, int polls, Picos after)
{
    const size_t seen = pollsSeen_.size() + polls;
    touch.hold(x, y, board.now());
    board.runUntil([&] { return pollsSeen_.size() >= seen; }, seconds(60));
    // The last sample's pen check comes just after its conversion.
    board.runFor(millis(2));
    touch.release(board.now());
    board.runFor(after);
}

void PanoramicRig::scan()
{
    startScan();
    finishScan();
}

void PanoramicRig::startScan(int x, int y)
{
    scanFrom_ = load.queries().size();
    tap(x, y, 1, 0);
}

void PanoramicRig::finishScan()
{
    const size_t before = scanFrom_;
    // The synthesizer may be off for a moment between points; only after the last one
    // does it stay off.
    board.runUntil([&] { return load.queries().size() >= before + kPoints; }, seconds(30));
    board.runUntil([&] { return !instrument.synth().output(0).enabled; }, seconds(1));
    board.runFor(millis(300));
}

std::string PanoramicRig::text(FONTS font, uint16_t fg, int x, int y) const { return readText(lcd, font, fg, x, y); }

int PanoramicRig::count(uint16_t colour) const
{
    int n = 0;
    for (int y = 0; y < LcdController::kScreenHeight; y++)
        for (int x = 0; x < LcdController::kScreenWidth; x++)
            n += shows(x, y, colour);
    return n;
}

void PanoramicRig::screenshot(const std::string& name) const
{
    writePng(std::string(QORAX_PANORAMIC_OUTPUT_DIR) + "/screenshots/" + name + ".png", lcd.image());
}
