/*
 * Drives the instrument from one thread: run() loops through reach(), an idle pause and, when
 * start() has left a request in asked_, measure(). link_ and instrument_ belong to that thread
 * alone and carry no lock. The request and status fields lie under mutex_, with stop_ and closing_
 * atomic so that they can be looked at in the middle of a sweep. Events go out through publish_
 * with mutex_ released, since instrument() and sweep() lock it themselves.
 */
#include "panel.h"

#include <cmath>

#include "pc/errors.h"
#include "pc/instrument.h"
#include "pc/interrupt.h"
#include "pc/json_file.h"
#include "pc/link.h"
#include "pc/report.h"
#include "pc/utc_time.h"

namespace qorax::panel
{
Panel::Panel(const GlobalOptions& global, Publish publish)
    : global_(global), port_(defaultPort(global.port)), publish_(std::move(publish)), since_(utcNow())
{
    // Started last, in the body: run() uses the other members at once, and may call publish_
    // before the constructor has returned.
    thread_ = std::thread([this] { run(); });
}

Panel::~Panel() { close(); }

void Panel::close()
{
    {
        // A sweep under way ends after its point under way, off sent and answered; the
        // knocking at once.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        closing_ = true;
        asked_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

nlohmann::json Panel::instrument()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {{"port", port_}, {"version", version_}, {"answering", answering_}, {"since", since_}, {"why", why_}};
}

nlohmann::json Panel::sweep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_)
        return nullptr;
    return {{"trace", runningTrace_},
            {"start_hz", running_->request.startHz},
            {"stop_hz", running_->request.stopHz},
            {"points", running_->request.points},
            {"repeat", running_->request.repeat},
            {"continuous", running_->continuous}};
}

Panel::Start Panel::start(const PanelSweep& sweep)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request counts as busy from the moment it is accepted, even before run() has moved it
        // from asked_ to running_.
        if (running_ || asked_)
            return Start::Busy;
        if (!answering_ || closing_)
            return Start::NotAnswering;
        asked_ = sweep;
    }
    wake_.notify_all();
    return Start::Started;
}

bool Panel::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ && !asked_)
        return false;
    // A request not taken up yet is dropped here and never reaches the instrument; for one under
    // way, stop_ is the flag handed to runSweep().
    asked_.reset();
    stop_ = true;
    return true;
}

void Panel::setAnswering(bool answering, const std::string& version, const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An idle check that finds nothing changed ends here, so no event goes out. since_ moves
        // only when answering_ flips, not for a new reason.
        if (answering == answering_ && version == version_ && why == why_)
            return;
        if (answering != answering_)
            since_ = utcNow();
        answering_ = answering;
        version_ = version;
        why_ = why;
    }
    publish_("instrument", instrument());
}

void Panel::lose(const std::string& why)
{
    // The instrument was built on *link_, so it goes first. With link_ null, reach() opens the
    // port afresh.
    instrument_.reset();
    link_.reset();
    setAnswering(false, "", why);
}

void Panel::pause(std::chrono::seconds time)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before waiting, so a request or a close that came earlier ends the
    // pause at once instead of being missed.
    wake_.wait_for(lock, time, [this] { return closing_ || asked_; });
}

bool Panel::reach()
{
    while (!closing_)
    {
        try
        {
            if (!link_)
            {
                link_ = Link::open(port_, global_.baud);
                instrument_ = std::make_unique<Instrument>(*link_);
            }
            if (instrument_->connect(&closing_))
            {
                setAnswering(true, instrument_->version(), "");
                return true;
            }
        }
        catch (const std::runtime_error& e) // LinkError; InputError for a baud rate no port has
        {
            lose(e.what());
        }
        pause(kKnockAgain);
    }
    return false;
}

void Panel::run()
{
    while (reach())
    {
        pause(kIdleCheck);
        std::optional<PanelSweep> asked;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Under the same lock as close() and start(): stop_ is cleared only after closing_ is
            // seen false, so a close cannot have its stop wiped out, and start() never finds
            // asked_ and running_ both empty while a request changes hands.
            if (closing_)
                return;
            asked.swap(asked_);
            if (asked)
            {
                running_ = asked;
                stop_ = false;
            }
        }
        // Idle, the instrument is asked again whether it is there (reach() does that).
        if (asked)
            measure(*asked);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_.reset();
        }
        wake_.notify_all();
    }
}

namespace
{
// The sweep's words name a signal as its cause; the panel's own stop is the Stop button's.
void sayStoppedByStop(SweepOutcome& outcome)
{
    const std::string signal = "stopped by " + interruptCause();
    // After a real signal the words are true and stay. Otherwise the note kept in the sweep gets
    // the same text as the message.
    if (interruptFlag() || outcome.message.find(signal) == std::string::npos)
        return;
    outcome.message.replace(outcome.message.find(signal), signal.size(), "stopped by Stop");
    outcome.sweep.notes["stopped"] = outcome.message;
}
} // namespace

void Panel::measure(const PanelSweep& asked)
{
    Sweep empty;
    noteRequest(empty, asked.request, instrument_->version());
    empty.source = port_;
    empty.partial = true;
    const std::string time = empty.notes["time"];
    // Named by its time of day, as a person tells the sweeps of an afternoon apart.
    const int id = traces_.add(time.substr(11, 8), empty, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runningTrace_ = id;
    }
    publish_("sweep", sweep());
    publish_("traces", nullptr);
    // Readings come final, frequencies rising: a pass's reading n is the sweep's nth point.
    const auto onReading = [&](const Sweep& sweep, const Reading& reading) {
        const size_t index = sweep.points.size() - 1;
        traces_.setReading(id, index, asked.request.points, reading);
        nlohmann::json point = readingJson(reading, sweep.referenceOhms);
        point["trace"] = id;
        point["index"] = index;
        publish_("point", point);
    };
    for (unsigned pass = 1;; ++pass)
    {
        SweepOutcome outcome = runSweep(*instrument_, asked.request, false, &stop_, onReading);
        if (outcome.end == SweepEnd::Interrupted)
            sayStoppedByStop(outcome);
        // Passes of a continuous sweep share one trace id. A Stop pressed after the last point
        // leaves the pass Complete, which is why stop_ is tested as well.
        const bool again = asked.continuous && outcome.end == SweepEnd::Complete && !stop_;
        traces_.finish(id, outcome.sweep, again);
        if (outcome.end == SweepEnd::Complete)
        {
            nlohmann::json done = {{"trace", id}, {"pass", pass}, {"time", utcNow(true)}, {"again", again}};
            // The trend's figures are the report's, over the whole sweep.
            try
            {
                // With no bands asked for, entry 0 is the whole sweep. An infinite SWR goes out as
                // null, JSON having no infinity; if the report refuses the sweep with InputError,
                // the event goes without these figures.
                const ReportEntry whole = report(outcome.sweep, {}).at(0);
                done["min_swr"] = std::isfinite(whole.minSwr) ? nlohmann::json(whole.minSwr) : nlohmann::json();
                done["min_swr_hz"] = whole.minSwrHz;
            }
            catch (const InputError&)
            {
            }
            publish_("done", done);
        }
        if (again)
            continue;
        if (outcome.end == SweepEnd::LinkLost)
        {
            publish_("stopped", {{"trace", id}, {"partial", true}, {"message", outcome.message}});
            lose(outcome.message);
        }
        else
        {
            try
            {
                if (outcome.end == SweepEnd::Complete)
                    instrument_->off();
                // A Stop that came too late to cut the pass still gets its event, such as "stopped
                // by Stop after pass 3"; an undisturbed single sweep sends no stopped event.
                if (outcome.end != SweepEnd::Complete || stop_)
                    publish_("stopped", {{"trace", id}, {"partial", outcome.sweep.partial},
                                         {"message", outcome.end == SweepEnd::Complete
                                                         ? "stopped by Stop after pass " + std::to_string(pass)
                                                         : outcome.message}});
            }
            catch (const LinkError& e)
            {
                lose(e.what());
            }
        }
        publish_("traces", nullptr);
        return;
    }
}
} // namespace qorax::panel
