#include "scheduler.h"

namespace vboard
{
Scheduler::EventId Scheduler::at(Picos when, std::function<void()> action)
{
    const EventId id = nextId_++;
    if (when < now_)
        when = now_;
    events_.emplace(Key{when, id}, std::move(action));
    whenById_.emplace(id, when);
    return id;
}

void Scheduler::cancel(EventId id)
{
    auto it = whenById_.find(id);
    if (it == whenById_.end())
        return;
    events_.erase(Key{it->second, id});
    whenById_.erase(it);
}

void Scheduler::runDue(Picos target)
{
    // An event may advance the clock itself (a handler that costs time), so the queue is
    // read afresh on every turn.
    while (!events_.empty() && events_.begin()->first.when <= target)
    {
        auto first = events_.begin();
        const Key key = first->first;
        std::function<void()> action = std::move(first->second);
        events_.erase(first);
        whenById_.erase(key.id);
        if (key.when > now_)
            now_ = key.when;
        action();
    }
    if (target > now_)
        now_ = target;
}
} // namespace vboard
