#include "simulator.h"

#include "firmware_image.h"
#include "pty_port.h"
#include "tcp_port.h"

namespace qorax_sim
{
namespace
{
constexpr vboard::Picos kSlice = vboard::millis(10);
constexpr vboard::Picos kShortSlice = vboard::millis(1); // while waiting for a condition
constexpr auto kSaveInterval = std::chrono::seconds(1);

std::unique_ptr<vboard::SerialPeer> openPeer(const SerialChoice& choice)
{
    try
    {
        switch (choice.kind)
        {
        case SerialChoice::Kind::Pty:
            return std::make_unique<vboard::PtyPort>();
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

Simulator::Simulator(const Options& options, std::function<bool()> stopRequested)
    : stopRequested_(std::move(stopRequested))
{
    vboard::BoardOptions boardOptions;
    boardOptions.realTime = options.realTime;
    if (options.stateFolder)
        try
        {
            store_ = std::make_unique<vboard::StateStore>(*options.stateFolder);
            boardOptions.state = store_->load();
        }
        catch (const std::exception& e)
        {
            throw UsageError(std::string("--state: ") + e.what());
        }
    peer_ = openPeer(options.serial);
    board_ = std::make_unique<vboard::Board>(qorax_host::withFirmware(std::move(boardOptions)));
    instrument_ = std::make_unique<Instrument>(*board_, options.instrument);
    if (options.touchCalibration)
        instrument_->storeIdealTouchCalibration();
    bridge_ = std::make_unique<SerialBridge>(*board_, instrument_->serial(), peer_.get());
    if (options.durationSeconds)
        endAt_ = static_cast<vboard::Picos>(*options.durationSeconds * vboard::kPicosPerSecond);
    lastSave_ = std::chrono::steady_clock::now();
}

Simulator::~Simulator()
{
    bridge_.reset();
    instrument_.reset(); // switches the board off
}

std::string Simulator::announcement() const
{
    std::string lines;
    if (peer_)
        lines += "serial: " + peer_->address() + "\n";
    return lines;
}

void Simulator::boot() { board_->boot(); }

bool Simulator::run(vboard::Picos duration, const std::function<bool()>& until)
{
    const vboard::Picos start = board_->now();
    const vboard::Picos target = duration > vboard::Scheduler::kNever - start ? vboard::Scheduler::kNever
                                                                              : start + duration;
    for (;;)
    {
        if (until && until())
            return true;
        const vboard::Picos now = board_->now();
        if (now >= target)
            return false;
        if (now >= endAt_)
            throw Ended{"the --duration has passed"};
        const vboard::Picos slice = until ? kShortSlice : kSlice;
        board_->runFor(std::min({slice, target - now, endAt_ - now}));
        if (!board_->running())
            throw std::runtime_error("the firmware stopped: " + board_->stopReason());
        betweenSlices();
    }
}

void Simulator::betweenSlices()
{
    if (stopRequested_ && stopRequested_())
        throw Ended{"stopped by a signal"};
    const auto wallNow = std::chrono::steady_clock::now();
    if (wallNow - lastSave_ >= kSaveInterval)
    {
        saveState();
        lastSave_ = wallNow;
    }
}

void Simulator::saveState()
{
    if (store_)
        store_->save(board_->persistentState());
}
} // namespace qorax_sim
