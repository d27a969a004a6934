// qorax-sim's run: the instrument on a board, its serial peer, its saved state, time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "assembly.h"
#include "options.h"
#include "serial_bridge.h"
#include "host/serial_peer.h"
#include "host/state_store.h"

namespace qorax_sim
{
class HttpView;
struct BenchRequest;

class Simulator
{
public:
    // Thrown out of run() when the run is over for a reason outside it: a signal, or
    // the --duration limit.
    struct Ended
    {
        std::string reason;
    };

    // Sets everything up before boot; throws UsageError when the state folder, the
    // serial port or the view cannot be had. `stopRequested` is asked between slices.
    Simulator(const Options& options, std::function<bool()> stopRequested);
    ~Simulator();

    vboard::Board& board() { return *board_; }
    Instrument& instrument() { return *instrument_; }
    SerialBridge& serial() { return *bridge_; }
    // The lines to print at start: "serial: ...", "serial link: ..." and "view: ...",
    // when there are any.
    std::string announcement() const;

    void boot();
    // Runs the firmware for `duration` of virtual time, or until `until` holds, checked
    // between short slices; true when it held. Throws Ended, or std::runtime_error when
    // the firmware stopped by itself. A load's notice goes to stderr once per run.
    bool run(vboard::Picos duration, const std::function<bool()>& until = nullptr);
    // Writes the state folder, when there is one and the state changed; false when that
    // failed. A failure is told on stderr once (until a save succeeds again); the run
    // goes on with the flash in memory and the next save tries again.
    bool saveState();
    // With --image: its stack and heap high-water marks, instructions and virtual time.
    std::string imageReport() const;
    // With --profile: writes the image's flat profile; throws std::runtime_error when it cannot.
    void writeProfile();

private:
    void betweenSlices();
    // While virtual time stands at the hold: the view, signals and saves go on.
    void standStill();
    void serveView();
    void tellLoadNotice();
    void publishBench();
    // Makes a change the page asked for, checked when it was asked for.
    void changeBench(BenchRequest& request);

    std::function<bool()> stopRequested_;
    vboard::Picos holdAt_; // where virtual time stands still, asked for by a client; kNever: nowhere
    std::unique_ptr<vboard::StateStore> store_;
    std::unique_ptr<Assembly> assembly_;
    vboard::Board* board_ = nullptr;       // the assembly's
    vboard::CortexM3* core_ = nullptr;     // with --image
    Instrument* instrument_ = nullptr;
    std::unique_ptr<vboard::SerialPeer> peer_;
    std::string serialLink_;
    std::unique_ptr<SerialBridge> bridge_;
    std::unique_ptr<HttpView> view_;
    struct ViewPen
    {
        bool down;
        vboard::Picos downAt;
        vboard::Picos liftAt;
    } viewPen_{false, 0, 0};
    std::chrono::steady_clock::time_point lastFrame_;
    vboard::Picos frameAt_ = vboard::Scheduler::kNever; // the virtual time of the frame the view has
    vboard::Picos endAt_ = vboard::Scheduler::kNever;
    std::chrono::steady_clock::time_point lastSave_;
    std::string toldSaveError_;
    std::set<std::string> toldNotices_;
    std::optional<std::string> profilePath_;
};
} // namespace qorax_sim
