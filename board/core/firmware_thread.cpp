/*
 * Runs the firmware on a second thread that takes strict turns with the host. firmwareTurn_ says
 * whose turn it is: resume() gives it away and blocks until pause() or the end of the body returns
 * it.
 */
#include "firmware_thread.h"

namespace vboard
{
FirmwareThread::FirmwareThread(std::function<void()> body)
{
    thread_ = std::thread([this, body = std::move(body)] {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            turn_.wait(lock, [this] { return firmwareTurn_; });
        }
        std::exception_ptr failure;
        // A stop before the first turn skips the body, but the thread still reports itself
        // finished.
        if (!stopRequested_)
        {
            try
            {
                body();
            }
            catch (...)
            {
                // An exception leaving a thread's function would terminate the program, so it is
                // kept for resume() to rethrow.
                failure = std::current_exception();
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = failure;
        finished_ = true;
        firmwareTurn_ = false;
        turn_.notify_all();
    });
}

FirmwareThread::~FirmwareThread()
{
    stop();
    thread_.join();
}

void FirmwareThread::resume()
{
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_)
            return;
        firmwareTurn_ = true;
        turn_.notify_all();
        turn_.wait(lock, [this] { return !firmwareTurn_; });
        failure = failure_;
        // Cleared so that a failure is delivered once.
        failure_ = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FirmwareThread::stop()
{
    stopRequested_ = true;
    // Each resume may end in another pause, so turns are given until the body has ended.
    while (!finished_)
    {
        try
        {
            resume();
        }
        catch (...)
        {
            // The firmware's own way of ending does not matter once it is switched off.
        }
    }
}

void FirmwareThread::pause()
{
    std::unique_lock<std::mutex> lock(mutex_);
    firmwareTurn_ = false;
    turn_.notify_all();
    turn_.wait(lock, [this] { return firmwareTurn_; });
}
} // namespace vboard
