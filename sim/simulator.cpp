/*
 * Assembles the board, instrument, view and serial bridge from the options, then drives them in
 * slices of virtual time. run() is the one loop that advances the board; after each slice it looks
 * for a stop request, saves the state when due and applies what the view's clients asked for, so
 * the bench changes between slices. At the hold the same host work goes on while virtual time
 * stands. Slices are measured in virtual time, but saves and frames are paced by the wall clock,
 * so a fast run does not multiply them.
 */
#include "simulator.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/host/firmware_image.h"
#include "http_view.h"
#include "jumper_position.h"
#include "host/pty_port.h"
#include "host/tcp_port.h"

namespace qorax_sim
{
namespace
{
// The longest stretch the firmware runs before signals and the view get their turn.
constexpr vboard::Picos kSlice = vboard::millis(10);
constexpr vboard::Picos kShortSlice = vboard::millis(1); // while waiting for a condition
constexpr auto kSaveInterval = std::chrono::seconds(1);
constexpr auto kFrameInterval = std::chrono::milliseconds(100);
// How often a simulator standing still looks for requests and signals.
constexpr auto kStandStillPoll = std::chrono::milliseconds(1);
// A mouse click can be shorter than a window's poll of the panel; a finger is not.
constexpr vboard::Picos kShortestViewTouch = vboard::millis(150);

// Null means no host program, which the bridge accepts. Failures to open are reported under the
// option's name.
std::unique_ptr<vboard::SerialPeer> openPeer(const SerialChoice& choice)
{
    try
    {
        switch (choice.kind)
        {
        case SerialChoice::Kind::Pty:
            return std::make_unique<vboard::PtyPort>(choice.link);
        case SerialChoice::Kind::Tcp:
            return std::make_unique<vboard::TcpPort>(choice.port);
        case SerialChoice::Kind::None:
            break;
        }
    }
    catch (const std::exception& e)
    {
        throw UsageError(std::string("--serial: ") + e.what());
    }
    return nullptr;
}
} // namespace

// A hold at 0 is already reached at the first run(), so time stands before the first slice until a
// clock request moves it.
Simulator::Simulator(const Options& options, std::function<bool()> stopRequested)
    : stopRequested_(std::move(stopRequested)), holdAt_(options.hold ? 0 : vboard::Scheduler::kNever)
{
    AssemblyOptions assembly;
    assembly.board.realTime = options.realTime;
    if (options.stateFolder)
        try
        {
            store_ = std::make_unique<vboard::StateStore>(*options.stateFolder);
            // Loaded before the assembly is built, since the board receives its saved state
            // through its options.
            assembly.board.state = store_->load();
        }
        catch (const std::exception& e)
        {
            throw UsageError(std::string("--state: ") + e.what());
        }
    if (options.image)
        try
        {
            assembly.image.emplace(*options.image);
        }
        catch (const std::exception& e)
        {
            throw UsageError(std::string("--image: ") + e.what());
        }
    else
        assembly.board = qorax_host::withFirmware(std::move(assembly.board));
    assembly.instrument = options.instrument;
    assembly.touchCalibrated = options.touchCalibration;
    // Noted before the move below, after which `assembly` should no longer be read.
    const bool image = assembly.image.has_value();
    try
    {
        assembly_ = std::make_unique<Assembly>(std::move(assembly));
    }
    catch (const std::exception& e)
    {
        if (!image) // the load was checked with the options
            throw;
        throw UsageError(std::string("--image: ") + e.what()); // the core refused it
    }
    core_ = assembly_->core;
    if (options.profile)
    {
        profilePath_ = options.profile;
        writeProfile(); // refused now rather than after the run
        core_->startProfile();
    }
    // Borrowed from assembly_, so these pointers are valid only as long as it lives.
    board_ = &assembly_->board;
    instrument_ = &assembly_->instrument;
    if (options.viewPort)
        try
        {
            view_ = std::make_unique<HttpView>(*options.viewPort, LoadFolder(options.loadsFolder));
        }
        catch (const std::exception& e)
        {
            throw UsageError(std::string("--view: ") + e.what());
        }
    // Last of what can fail: a run that fails leaves the link name as it found it.
    peer_ = openPeer(options.serial);
    serialLink_ = options.serial.link;
    // The bridge keeps a plain pointer to the peer, so peer_ must outlive it.
    bridge_ = std::make_unique<SerialBridge>(*board_, instrument_->serial(), peer_.get());
    if (view_)
    {
        publishBench();
        bridge_->onTraffic([this](bool fromInstrument, const std::string& bytes) {
            view_->recordSerial(fromInstrument ? SerialLog::Speaker::Instrument : SerialLog::Speaker::Host,
                                board_->now(), bytes);
        });
    }
    // An absolute moment, counted from virtual time 0 and not from a call of run(); the limit
    // covers all runs together.
    if (options.durationSeconds)
        endAt_ = static_cast<vboard::Picos>(*options.durationSeconds * vboard::kPicosPerSecond);
    lastSave_ = std::chrono::steady_clock::now();
}

Simulator::~Simulator()
{
    // The order matters: the bridge's destructor still uses the usart and the board's scheduler,
    // so it goes before the assembly. No slice runs any more, so no traffic reaches the view once
    // it is gone.
    view_.reset();
    bridge_.reset();
    assembly_.reset(); // the instrument switches the board off
}

std::string Simulator::announcement() const
{
    std::string lines;
    if (peer_)
        lines += "serial: " + peer_->address() + "\n";
    if (!serialLink_.empty())
        lines += "serial link: " + serialLink_ + "\n";
    if (view_)
        lines += "view: " + view_->address() + "\n";
    return lines;
}

void Simulator::boot() { board_->boot(); }

bool Simulator::run(vboard::Picos duration, const std::function<bool()>& until)
{
    const vboard::Picos start = board_->now();
    // Stops at kNever instead of wrapping round: from start 5, a duration of kNever would
    // otherwise give a target in the past.
    const vboard::Picos target = duration > vboard::Scheduler::kNever - start ? vboard::Scheduler::kNever
                                                                              : start + duration;
    for (;;)
    {
        // Asked before the time limit, so a condition that comes true in the last slice still
        // counts, and a duration of 0 gets one look.
        if (until && until())
            return true;
        const vboard::Picos now = board_->now();
        // Before the --duration test: a run that ends exactly at the limit returns normally, and
        // the next one throws.
        if (now >= target)
            return false;
        if (now >= endAt_)
            throw Ended{"the --duration has passed"};
        // The target does not come nearer during a hold, so a timeout in virtual time cannot
        // expire here.
        if (now >= holdAt_)
        {
            standStill();
            continue;
        }
        const vboard::Picos slice = until ? kShortSlice : kSlice;
        // The tests above leave each of these differences above zero, so time moves on. With 25 ms
        // to go and no condition, the slices are 10, 10 and 5 ms.
        board_->runFor(std::min({slice, target - now, endAt_ - now, holdAt_ - now}));
        if (!board_->running())
            throw std::runtime_error("the firmware stopped: " + board_->stopReason());
        betweenSlices();
    }
}

void Simulator::betweenSlices()
{
    // Thrown before the save below, so changes since the last save are not written here.
    if (stopRequested_ && stopRequested_())
        throw Ended{"stopped by a signal"};
    tellLoadNotice();
    const auto wallNow = std::chrono::steady_clock::now();
    // The time is noted even when the save failed, which spaces the retries a second apart as
    // well.
    if (wallNow - lastSave_ >= kSaveInterval)
    {
        saveState();
        lastSave_ = wallNow;
    }
    if (view_)
        serveView();
}

void Simulator::standStill()
{
    betweenSlices();
    // A clock request served just above may have moved the hold; then the run resumes without
    // sleeping.
    if (board_->now() >= holdAt_)
        std::this_thread::sleep_for(kStandStillPoll);
}

void Simulator::tellLoadNotice()
{
    const std::string notice = instrument_->loadNotice();
    // insert() reports true only for a text not yet in the set, so a notice that goes and comes
    // back is not repeated.
    if (!notice.empty() && toldNotices_.insert(notice).second)
        std::cerr << "qorax-sim: " << notice << std::endl;
}

void Simulator::serveView()
{
    vboard::Tsc2046& touch = instrument_->touch();
    const vboard::Picos now = board_->now();
    // Standing still, the screen is the one of this instant before the state says so.
    const auto wallNow = std::chrono::steady_clock::now();
    // While running, at most ten frames a second; at a hold, one extra frame for that instant,
    // after which frameAt_ equals now.
    if (wallNow - lastFrame_ >= kFrameInterval || (now >= holdAt_ && frameAt_ != now))
    {
        view_->publish(instrument_->lcd().image());
        lastFrame_ = wallNow;
        frameAt_ = now;
    }
    for (const ViewTouch& t : view_->takeTouches())
    {
        // Kept in order behind a lift that is still to come.
        const vboard::Picos at = std::max(now, viewPen_.liftAt);
        if (t.down)
        {
            // Down while already down is a move: downAt stays, so dragging does not lengthen the
            // shortest touch.
            if (!viewPen_.down)
                viewPen_ = {true, at, 0};
            touch.hold(t.x, t.y, at);
        }
        else if (viewPen_.down)
        {
            // Pressed at 1000 ms and lifted at 1020, the pen goes up at 1150; a press seen at 1100
            // is then put at 1150. A lift without a press is ignored.
            viewPen_ = {false, 0, std::max(at, viewPen_.downAt + kShortestViewTouch)};
            touch.release(viewPen_.liftAt);
        }
    }
    const auto requests = view_->takeRequests();
    for (const auto& request : requests)
        changeBench(*request);
    // Answered once the state shows the changes, for a program that asks for it next.
    publishBench();
    for (const auto& request : requests)
        request->done.set_value({});
}

void Simulator::publishBench()
{
    view_->publish(BenchState{instrument_->loadDescription(), instrument_->loadNotice(), instrument_->jumper(),
                              board_->now(), board_->running(), holdAt_});
}

void Simulator::changeBench(BenchRequest& request)
{
    switch (request.kind)
    {
    case BenchRequest::Kind::Load:
        // The parsed load is moved out of the request and is spent afterwards; the text goes along
        // with it.
        instrument_->setLoad(std::move(request.load), request.text);
        break;
    case BenchRequest::Kind::Jumper:
        instrument_->setJumper(*jumperPosition(request.text)); // checked when it was asked for
        break;
    case BenchRequest::Kind::Send:
        bridge_->send(request.text + "\r");
        break;
    case BenchRequest::Kind::Clock:
        // Must come before holdAt_ changes: it tells a standing clock that is about to move from
        // one that is running.
        if (holdAt_ <= board_->now() && request.holdAt > board_->now())
            board_->restartPacing(); // the while it stood is not caught up
        // A moment already past means now: asked for 0 at 500 ms, the clock holds at 500. kNever
        // lets it run freely.
        holdAt_ = std::max(request.holdAt, board_->now());
        break;
    }
}

bool Simulator::saveState()
{
    // Nothing to save counts as success.
    if (!store_)
        return true;
    try
    {
        store_->save(board_->persistentState());
    }
    catch (const vboard::StateSaveError& e)
    {
        // Compared by text, so a different failure is told even while saves keep failing.
        if (toldSaveError_ != e.what())
            std::cerr << "qorax-sim: " << e.what() << std::endl;
        toldSaveError_ = e.what();
        return false;
    }
    toldSaveError_.clear();
    return true;
}

void Simulator::writeProfile()
{
    if (!profilePath_)
        return;
    std::ofstream out(*profilePath_);
    out << vboard::flatProfile(core_->profile());
    // A file that did not open and a write that failed both show here, since the stream keeps its
    // error state and flush() pushes out what is still buffered.
    if (!out.flush())
        throw UsageError("--profile: " + *profilePath_ + " cannot be written");
}

std::string Simulator::imageReport() const
{
    if (!core_)
        return "";
    char text[256];
    std::string report;
    const auto stack = core_->stackUse();
    const auto heap = core_->heapUse();
    // The memory line appears only when both figures are known; the instruction line always
    // follows for an image.
    if (stack && heap)
    {
        std::snprintf(text, sizeof text, "image: stack high-water %u of %u bytes, heap high-water %u of %u bytes\n",
                      stack->used, stack->size, heap->used, heap->size);
        report += text;
    }
    // Reuses the buffer, so the first line must already be in the report.
    std::snprintf(text, sizeof text, "image: %llu instructions in %.3f s of virtual time\n",
                  static_cast<unsigned long long>(core_->instructions()), vboard::toSeconds(board_->now()));
    return report + text;
}
} // namespace qorax_sim
