// Any text as a Touchstone file: a table that keeps the reader's promises, or a LoadError
// that names the file.
#include <cmath>
#include <cstdint>
#include <sstream>

#include "rf/read_error.h"
#include "rf/touchstone_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try
    {
        const rf::TouchstoneData table = rf::readTouchstone(in, "fuzz.s1p");
        FUZZ_CHECK(!table.points.empty(), text);
        FUZZ_CHECK(std::isfinite(table.referenceOhms) && table.referenceOhms > 0, text);
        double previous = -1;
        for (const rf::TouchstonePoint& p : table.points)
        {
            FUZZ_CHECK(std::isfinite(p.hz) && p.hz >= 0 && p.hz > previous, text);
            FUZZ_CHECK(std::isfinite(p.s11.real()) && std::isfinite(p.s11.imag()), text);
            previous = p.hz;
        }
    }
    catch (const rf::ReadError& e)
    {
        FUZZ_CHECK(fuzz::startsWith(e.what(), "fuzz.s1p"), e.what());
    }
    return 0;
}
