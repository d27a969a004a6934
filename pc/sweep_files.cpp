#include "sweep_files.h"

#include <fstream>

#include "analog/touchstone_reader.h"
#include "errors.h"

namespace qorax
{
void writeSweep(const Sweep&, const std::string& path)
{
    throw InputError(path + ": writing files is not built yet");
}

void writeCsv(const Sweep&, std::ostream&, bool) {}

Sweep readSweep(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw InputError(path + ": cannot be read");
    Sweep sweep;
    sweep.source = path;
    try
    {
        vboard::TouchstoneData data = vboard::readTouchstone(in, path);
        sweep.referenceOhms = data.referenceOhms;
        for (const vboard::TouchstonePoint& p : data.points)
            sweep.points.push_back({p.hz, data.referenceOhms * (1.0 + p.s11) / (1.0 - p.s11)});
    }
    catch (const std::exception& e)
    {
        throw InputError(e.what());
    }
    return sweep;
}
}  // namespace qorax
