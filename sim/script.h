// Scripts of qorax-sim: plain-text steps that run the instrument headless.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "analog/analog_front_end.h"

namespace qorax_sim
{
struct Step
{
    enum class Kind
    {
        Tap,        // x, y: pen down for kTapDown, then up for kTapSettle
        Hold,       // x, y, ms: pen down for ms, then up
        Press,      // x, y: pen down and left there
        Release,    // pen up
        Wait,       // ms, or forever
        Screenshot, // text: the PNG file
        Send,       // text: the line, sent with CR
        Expect,     // text, ms: until the serial output holds text
        Load,       // text: the load description put on the antenna port
        Jumper,     // jumper: its new position
        Quit,
    };
    static constexpr uint64_t kForever = ~uint64_t{0};
    static constexpr uint64_t kTapDownMs = 150;
    static constexpr uint64_t kTapSettleMs = 150;
    static constexpr uint64_t kExpectTimeoutMs = 10000;

    Kind kind;
    int line = 0; // in the script file, from 1
    int x = 0;
    int y = 0;
    uint64_t ms = 0;
    std::string text;
    vboard::Jumper jumper = vboard::Jumper::Normal;
};

// "file:line: message", ready to print.
class ScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses a script's text; `fileName` goes into the messages. Throws ScriptError at the
// first bad line.
std::vector<Step> parseScript(const std::string& text, const std::string& fileName);
// Reads and parses a file; throws std::runtime_error when it cannot be read.
std::vector<Step> loadScript(const std::string& fileName);
} // namespace qorax_sim
