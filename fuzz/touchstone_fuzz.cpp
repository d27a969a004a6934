// Any text as a Touchstone file: a table that keeps the reader's promises, or a LoadError
// that names the file.
#include <cmath>
#include <cstdint>
#include <sstream>

#include "analog/load.h"
#include "analog/touchstone_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try
    {
        const vboard::TouchstoneData table = vboard::readTouchstone(in, "fuzz.s1p");
        FUZZ_CHECK(!table.points.empty(), text);
        FUZZ_CHECK(std::isfinite(table.referenceOhms) && table.referenceOhms > 0, text);
        double previous = -1;
        for (const vboard::TouchstonePoint& p : table.points)
        {
            FUZZ_CHECK(std::isfinite(p.hz) && p.hz >= 0 && p.hz > previous, text);
            FUZZ_CHECK(std::isfinite(p.s11.real()) && std::isfinite(p.s11.imag()), text);
            previous = p.hz;
        }
    }
    catch (const vboard::LoadError& e)
    {
        FUZZ_CHECK(fuzz::startsWith(e.what(), "fuzz.s1p"), e.what());
    }
    return 0;
}
