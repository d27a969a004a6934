/*
 * Runs the panoramic window on a simulated board and records what it does from outside. A load
 * wrapped around the real model logs each frequency and time it is asked for, and a touch callback
 * logs the window's polls. Tests store settings, start, then tap or scan; a scan is finished by
 * watching the load's log grow, so startScan must precede finishScan.
 */
#include "panoramic_rig.h"

#include "analog/load_description.h"
#include "window/panvswr2.h"

using namespace vboard;

namespace
{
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
    : rig(idealRig(loadDescription, &PANVSWR2_Proc)),
      board(rig.board),
      load(board, loadDescription),
      instrument(rig.instrument),
      lcd(rig.lcd),
      touch(rig.touch)
{
    // The front end gets a pointer to a member, and the callback below captures this, so the
    // object must stay where it was built.
    instrument.frontEnd().setLoad(&load);
    rig.settings().setCrystalCorrection(0);
    touch.onConversion([this](unsigned, uint16_t) {
        if (touch.conversions() % kConversionsPerPoll == 0)
            pollsSeen_.push_back(board.now());
    });
}

void PanoramicRig::storeSettings(uint32_t f1, uint16_t span) { rig.settings().setPanoramic(f1, span); }

uint32_t PanoramicRig::storedF1() { return rig.settings().panoramicF1(); }

uint16_t PanoramicRig::storedSpan() { return rig.settings().panoramicSpan(); }

int PanoramicRig::exits() const { return rig.windowExits(); }

void PanoramicRig::start() { rig.start(millis(1500)); }

void PanoramicRig::tap(int x, int y, int polls, Picos after) { rig.tap(x, y, after, polls); }

void PanoramicRig::scan()
{
    startScan();
    finishScan();
}

void PanoramicRig::startScan(int x, int y)
{
    // Noted before the tap, so that points measured while the finger is still down count too.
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
    // The synthesizer is off before the graph is complete; this leaves time to draw it.
    board.runFor(millis(300));
}
