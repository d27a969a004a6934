#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "virtual_time.h"

namespace vboard
{
// Events in virtual time. An event runs when the clock is advanced to or past it; events
// at the same instant run in the order they were scheduled.
class Scheduler
{
public:
    using EventId = uint64_t;
    static constexpr Picos kNever = ~Picos{0};

    Picos now() const { return now_; }
    EventId at(Picos when, std::function<void()> action);
    EventId after(Picos delay, std::function<void()> action) { return at(now_ + delay, std::move(action)); }
    void cancel(EventId id);
    Picos nextEventTime() const { return events_.empty() ? kNever : events_.begin()->first.when; }

    // Runs every event due up to `target` in order, then sets the clock to `target`.
    void advanceTo(Picos target)
    {
        if (nextEventTime() <= target)
            runDue(target);
        else if (target > now_)
            now_ = target;
    }

    // Sets the clock to `target`, which no event is due before: the fast path of a model
    // that has just checked nextEventTime() itself.
    void moveTo(Picos target) { now_ = target; }

private:
    void runDue(Picos target);

    struct Key
    {
        Picos when;
        EventId id;
        bool operator<(const Key& o) const { return when != o.when ? when < o.when : id < o.id; }
    };
    std::map<Key, std::function<void()>> events_;
    std::map<EventId, Picos> whenById_;
    EventId nextId_ = 1;
    Picos now_ = 0;
};
} // namespace vboard
