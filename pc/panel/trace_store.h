// The sweeps the panel keeps, measured or read from files, by number; the one being
// measured fills in reading by reading.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pc/sweep.h"

namespace qorax::panel
{
struct TraceInfo
{
    int id;
    std::string name;
    std::size_t points;
    bool partial;
    bool measuring;
};

class TraceStore
{
public:
    // Past it, a new trace pushes out the oldest: a panel left in Continuous for a day
    // must not fill the memory.
    static constexpr std::size_t kMostTraces = 100;

    int add(const std::string& name, Sweep sweep, bool measuring = false);
    // Reading `index` of the trace being measured, of `total`.
    void setReading(int id, std::size_t index, std::size_t total, const Reading& reading);
    // The sweep as it ended (or a pass of it did); still measuring when another pass follows.
    void finish(int id, Sweep sweep, bool measuring);
    std::optional<Sweep> sweep(int id);
    std::optional<TraceInfo> info(int id);
    bool remove(int id);
    std::vector<TraceInfo> list();

private:
    struct Trace
    {
        int id;
        std::string name;
        Sweep sweep;
        bool measuring;
        std::vector<std::optional<Reading>> slots; // the readings so far, by index
    };
    Trace* find(int id);
    static TraceInfo infoOf(const Trace& trace);

    std::mutex mutex_;
    std::vector<Trace> traces_;
    int next_ = 1;
};
} // namespace qorax::panel
