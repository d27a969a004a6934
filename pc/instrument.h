// The remote-control protocol from the PC's end: knocking until the remote-control window
// answers, identifying it, and sweeps of frequencies on one integer step.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link.h"

namespace qorax
{
// One fq/sw/frx run: `count` points (at least 1) from startHz on, stepHz apart.
struct Segment
{
    uint32_t startHz;
    uint32_t stepHz;
    uint32_t count;
};

class Instrument
{
public:
    // Knocks with empty lines until the window answers ERROR, then asks ver, which also
    // skips the answers to knocks still on their way. Throws LinkError after 10 s of
    // silence; returns false at once when *stop is set.
    bool connect(const std::atomic<bool>* stop);
    explicit Instrument(Link& link) : link_(link) {}

    const std::string& version() const { return version_; }
    const std::string& port() const { return link_.port(); }

    // Measures the segment's points, handing each to onPoint (its index, Z). Returns
    // true when all came; false when *stop was set, after sending off and reading the
    // replies up to its OK (the points that come meanwhile are handed on too). Throws
    // LinkError when the instrument falls silent or answers out of turn, RefusedError when
    // it answers ERROR to a setting.
    bool sweep(const Segment& segment, const std::function<void(uint32_t, std::complex<double>)>& onPoint,
               const std::atomic<bool>* stop);

    // Switches the test signal off.
    void off();

private:
    // The instrument's centre and span, as fq and sw set them.
    struct Settings
    {
        uint32_t centreHz;
        uint32_t spanHz;
    };

    std::string reply(double seconds, const std::atomic<bool>* stop = nullptr);
    void command(const std::string& line, const std::string& expected);
    void set(const std::string& command, uint32_t value);
    void settle(const Settings& wanted);

    Link& link_;
    std::string version_;
    std::optional<Settings> settings_;  // unknown until this program set both
};
}  // namespace qorax
