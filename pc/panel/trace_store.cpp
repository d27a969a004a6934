/*
 * Keeps the sweeps in a vector in the order they were added, behind one mutex that each public
 * method holds from start to end. The private helpers take no lock, and a pointer from find()
 * points into the vector, so it must not outlive the lock, an add or a remove. Callers get copies,
 * which stay as they are while readings still arrive.
 */
#include "trace_store.h"

#include <algorithm>

namespace qorax::panel
{
TraceStore::Trace* TraceStore::find(int id)
{
    const auto found = std::find_if(traces_.begin(), traces_.end(), [id](const Trace& t) { return t.id == id; });
    return found == traces_.end() ? nullptr : &*found;
}

TraceInfo TraceStore::infoOf(const Trace& trace)
{
    return {trace.id, trace.name, trace.sweep.points.size(), trace.sweep.partial, trace.measuring};
}

int TraceStore::add(const std::string& name, Sweep sweep, bool measuring)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing keeps the order, so the first trace not measuring is the oldest such one. With 100
    // held and the first still measuring, the second goes; if all are measuring, none goes and the
    // store grows past the limit.
    const auto oldest = std::find_if(traces_.begin(), traces_.end(), [](const Trace& t) { return !t.measuring; });
    if (traces_.size() >= kMostTraces && oldest != traces_.end())
        traces_.erase(oldest);
    traces_.push_back({next_, name, std::move(sweep), measuring, {}});
    return next_++;
}

void TraceStore::setReading(int id, std::size_t index, std::size_t total, const Reading& reading)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Trace* trace = find(id);
    if (!trace || index >= total)
        return;
    // Slots keep index order whatever order the readings arrive in: with indices 2 and 0 of 4 in,
    // the sweep holds two points, 0 then 2, and is partial.
    trace->slots.resize(total);
    trace->slots[index] = reading;
    trace->sweep.points.clear();
    for (const auto& slot : trace->slots)
        if (slot)
            trace->sweep.points.push_back(*slot);
    // Not whole until every point came.
    trace->sweep.partial = trace->sweep.points.size() < total;
}

void TraceStore::finish(int id, Sweep sweep, bool measuring)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Trace* trace = find(id))
    {
        trace->sweep = std::move(sweep);
        trace->measuring = measuring;
    }
}

std::optional<Sweep> TraceStore::sweep(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Trace* trace = find(id);
    return trace ? std::optional<Sweep>(trace->sweep) : std::nullopt;
}

std::optional<TraceInfo> TraceStore::info(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Trace* trace = find(id);
    return trace ? std::optional<TraceInfo>(infoOf(*trace)) : std::nullopt;
}

bool TraceStore::remove(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find_if(traces_.begin(), traces_.end(), [id](const Trace& t) { return t.id == id; });
    // An unknown id and a trace still being measured both give false.
    if (found == traces_.end() || found->measuring)
        return false;
    traces_.erase(found);
    return true;
}

std::vector<TraceInfo> TraceStore::list()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TraceInfo> infos;
    for (const Trace& trace : traces_)
        infos.push_back(infoOf(trace));
    return infos;
}
} // namespace qorax::panel
