// What the panel does with the instrument, on a thread of its own that alone talks over
// the link: reaching the remote-control window (and again, every few seconds, while it
// does not answer), one sweep at a time for whoever asks, each reading handed on as it
// comes, and Stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "pc/commands.h"
#include "pc/sweep_runner.h"
#include "trace_store.h"

namespace qorax
{
class Link;
class Instrument;
}

namespace qorax::panel
{
struct PanelSweep
{
    SweepRequest request;
    bool continuous = false;
};

class Panel
{
public:
    // Every event the pages see: its name and its data.
    using Publish = std::function<void(const std::string& event, const nlohmann::json& data)>;
    // Between knocks while the instrument does not answer; between checks while it idles.
    static constexpr std::chrono::seconds kKnockAgain{3};
    static constexpr std::chrono::seconds kIdleCheck{5};

    Panel(const GlobalOptions& global, Publish publish);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // {"port","version","answering","since","why"}: why it does not answer
    nlohmann::json instrument();
    // The sweep under way, or null.
    nlohmann::json sweep();

    enum class Start
    {
        Started,
        Busy,
        NotAnswering,
    };
    // The request checked already.
    Start start(const PanelSweep& sweep);
    // Ends the sweep under way after its point under way; false when none runs.
    bool stop();
    // Stops a sweep under way (off sent, its readings kept), then the thread.
    void close();

    TraceStore& traces() { return traces_; }

private:
    void run();
    bool reach(); // false once closing
    void lose(const std::string& why);
    void setAnswering(bool answering, const std::string& version, const std::string& why);
    void measure(const PanelSweep& sweep);
    // Waits `time`, or less when closing or a sweep is asked for.
    void pause(std::chrono::seconds time);

    const GlobalOptions global_;
    const std::string port_;
    Publish publish_;
    TraceStore traces_;
    std::unique_ptr<Link> link_;
    std::unique_ptr<Instrument> instrument_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string version_;
    bool answering_ = false;
    std::string since_;
    std::string why_;
    std::optional<PanelSweep> asked_;
    std::optional<PanelSweep> running_;
    int runningTrace_ = 0;
    std::atomic<bool> stop_{false};    // the sweep under way
    std::atomic<bool> closing_{false}; // the thread
    std::thread thread_;
};
} // namespace qorax::panel
