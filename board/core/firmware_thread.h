#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vboard
{
// Runs the firmware's main on a thread of its own that takes turns with the caller:
// exactly one of the two runs at any time, so the board stays deterministic while a test
// or the simulator steps through the firmware's endless loop.
class FirmwareThread
{
public:
    explicit FirmwareThread(std::function<void()> body);
    ~FirmwareThread();

    // Caller side: lets the firmware run until it pauses or ends; rethrows what it threw.
    void resume();
    bool finished() const { return finished_; }
    // Asks the firmware to stop at its next pause and waits for it to end.
    void stop();

    // Firmware side.
    bool onFirmwareThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    void pause();
    bool stopRequested() const { return stopRequested_; }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    bool firmwareTurn_ = false;
    bool finished_ = false;
    bool stopRequested_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
} // namespace vboard
