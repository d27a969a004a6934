// Any text as a --load description: a refusal that quotes it (or its part at fault), or a passive load whose
// impedance is a number at every frequency the instrument measures.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

#include "analog/load_description.h"
#include "rf/reflection.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A description comes from the command line, which cannot hold a NUL.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    // Files are the Touchstone harness's.
    if (text.find("s1p") != std::string::npos)
        return 0;
    std::unique_ptr<vboard::Load> load;
    try
    {
        load = vboard::parseLoad(text);
    }
    catch (const vboard::LoadError& e)
    {
        // It quotes the description, or the nested one at fault, which is a tail of it.
        bool quoted = false;
        for (std::size_t from = 0; from <= text.size() && !quoted; from++)
            quoted = fuzz::startsWith(e.what(), "load '" + text.substr(from) + "': ");
        FUZZ_CHECK(quoted, e.what());
        return 0;
    }
    for (double hz : {10.0, 1e5, 7.1e6, 55e6, 148e6, 250e6})
    {
        const std::complex<double> z = load->impedance(hz);
        FUZZ_CHECK(!std::isnan(z.real()) && !std::isnan(z.imag()), text + " at " + std::to_string(hz) + " Hz");
        // What the bridge sees: none of these loads gives power back, beyond the rounding of
        // lines whose Z0 is far from the load's (nano-ohm lines leave 1e-9).
        const std::complex<double> gamma = rf::reflectionFromImpedance(z, 50);
        FUZZ_CHECK(std::abs(gamma) <= 1 + 1e-6, text + " at " + std::to_string(hz) + " Hz");
    }
    FUZZ_CHECK(!load->describe().empty(), text);
    return 0;
}
