// Any text as a qorax-sim script: steps within their ranges, or one ScriptError naming
// the file and line.
#include <cstdint>

#include "fuzz_check.h"
#include "sim/script.h"

// Checks each parsed step against its limits; a ScriptError must begin with the file name passed
// to the parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using qorax_sim::Step;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        int previousLine = 0;
        for (const Step& step : qorax_sim::parseScript(text, "fuzz.txt"))
        {
            // Line numbers start at 1 or later and strictly increase, so no two steps share a
            // line.
            FUZZ_CHECK(step.line > previousLine, text);
            previousLine = step.line;
            // Checked for every kind of step, so those that use no point must hold values within
            // 320 by 240 too.
            FUZZ_CHECK(step.x >= 0 && step.x < 320 && step.y >= 0 && step.y < 240, text);
            if (step.kind == Step::Kind::Hold || step.kind == Step::Kind::Expect)
                FUZZ_CHECK(step.ms >= 1, text);
            if (step.kind == Step::Kind::Expect || step.kind == Step::Kind::Screenshot ||
                step.kind == Step::Kind::Load)
                FUZZ_CHECK(!step.text.empty(), text);
        }
    }
    catch (const qorax_sim::ScriptError& e)
    {
        FUZZ_CHECK(fuzz::startsWith(e.what(), "fuzz.txt:"), e.what());
    }
    return 0;
}
