/*
 * Checks the requested frequencies and counts without a link, then opens the link and connects the
 * instrument on it.
 */
#include "instrument_session.h"

#include <cmath>

#include "errors.h"
#include "frequency.h"
#include "interrupt.h"
#include "number_text.h"

namespace qorax
{
uint32_t measurableFrequency(const std::string& what, double hz)
{
    // Negated so that NaN is refused too. It precedes rounding, so 99999.6 fails although it would
    // round to 100000.
    if (!(hz >= kLowestHz && hz <= kHighestHz))
        throw InputError(what + " " + plain(hz) + " Hz: outside what the instrument measures (100 kHz to 160 MHz)");
    return static_cast<uint32_t>(std::lround(hz));
}

uint32_t measurableFrequency(const std::string& what, const std::string& text)
{
    std::optional<double> hz = parseFrequency(text);
    if (!hz)
        throw InputError(what + " '" + text + "': not a frequency (Hz, with k, M or G: 7.1M, 7100k)");
    return measurableFrequency(what, *hz);
}

void checkSweepRequest(const SweepRequest& request)
{
    if (request.points == 0 || request.repeat == 0)
        throw InputError("-n and --repeat must be at least 1");
    if (request.points > 1 && request.stopHz <= request.startHz)
        throw InputError("STOP must lie above START (or measure one point, -n 1)");
    // START below STOP is settled above, so the unsigned difference cannot wrap. From 7000000 to
    // 7000010 Hz, 11 points pass and 12 do not.
    if (request.points > 1 && request.points - 1 > request.stopHz - request.startHz)
        throw InputError("-n " + std::to_string(request.points) + ": more points than hertz from START to STOP");
}

std::unique_ptr<Session> openSession(const GlobalOptions& global)
{
    // The first call in a run installs the signal handlers, so from here on Ctrl-C sets a flag
    // instead of ending the program.
    const std::atomic<bool>& stop = interruptFlag();
    auto session = std::make_unique<Session>();
    session->link = Link::open(defaultPort(global.port), global.baud, global.timeout);
    // Keeps a reference to the link, so the link must exist first and outlive it.
    session->instrument = std::make_unique<Instrument>(*session->link);
    if (!session->instrument->connect(&stop))
        return nullptr;
    return session;
}
}  // namespace qorax
