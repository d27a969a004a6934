// The command line of qorax-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "instrument.h"
#include "script.h"

namespace qorax_sim
{
struct SerialChoice
{
    enum class Kind
    {
        Pty,
        Tcp,
        None
    };
    Kind kind = Kind::Pty;
    uint16_t port = 0; // for Tcp; 0 picks a free one
    std::string link;  // for Pty: a symbolic link to make to it, when not empty
};

struct Options
{
    std::optional<std::string> image; // --image: the chip's ELF on an emulated core
    std::optional<std::string> profile; // --profile: where the image's flat profile goes at the end
    SerialChoice serial;
    InstrumentConfig instrument;
    std::optional<std::string> stateFolder;
    bool touchCalibration = false; // --touch-cal auto
    bool realTime = true;
    bool hold = false; // --hold: virtual time stands at power-on until a client of the view lets it run
    std::optional<std::string> scriptFile;
    std::vector<Step> script;
    std::optional<double> durationSeconds;
    std::optional<uint16_t> viewPort; // --view http:PORT
    std::optional<std::string> loadsFolder; // --loads DIR: the .s1p files the page offers
    bool toRemoteControl = false; // --window remote-control: walked there after start-up
};

// A bad option or value, or a bad script line: the one message to print, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// --help: the text to print, exit status 0.
class HelpRequested : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the options and the script they name, and checks the load description.
Options parseOptions(int argc, const char* const* argv);
} // namespace qorax_sim
