/*
 * Turns a band plan's text into a list of bands, checking each line as it is read. The text comes
 * from the program itself or from a file, and both go through the same parser and so obey the same
 * rules. The first bad line ends the reading with an InputError, so a caller gets a whole plan or
 * none.
 */
#include "band_plan.h"

#include <fstream>
#include <sstream>

#include "rf/si_value.h"
#include "builtin_band_plans.h"
#include "errors.h"

namespace qorax
{
namespace
{
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
    {
        const size_t first = field.find_first_not_of(" \t");
        const size_t last = field.find_last_not_of(" \t\r");
        result.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    }
    // std::getline gives no field after a comma that ends the line, so the empty one is added
    // here: 'a,1,' counts as three fields, not two.
    if (!line.empty() && line.back() == ',')
        result.emplace_back();
    return result;
}
}  // namespace

std::vector<Band> parseBandPlan(std::istream& in, const std::string& name)
{
    std::vector<Band> bands;
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        // Skipped lines count too, so an error gives the line's place in the file.
        ++number;
        const auto fail = [&](const std::string& reason) {
            throw InputError(name + ", line " + std::to_string(number) + ": " + reason);
        };
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> f = fields(line);
        if (f.size() != 3)
            fail("expected 'name,start_hz,stop_hz', found " + std::to_string(f.size()) + " fields");
        if (f[0] == "name" && f[1] == "start_hz" && f[2] == "stop_hz")
            continue;
        if (f[0].empty())
            fail("the band has no name");
        std::optional<double> start = rf::parseDecimal(f[1]);
        std::optional<double> stop = rf::parseDecimal(f[2]);
        if (!start || !stop)
            fail("'" + (start ? f[2] : f[1]) + "' is not a frequency in Hz");
        // Written as negations so that a NaN, for which '>' is false, is refused too.
        if (!(*start > 0) || !(*stop > *start))
            fail("the band must start above 0 Hz and stop above its start");
        bands.push_back({f[0], *start, *stop});
    }
    if (bands.empty())
        throw InputError(name + ": no bands");
    return bands;
}

std::vector<Band> bandPlan(const std::string& choice)
{
    // A built-in name wins over a file of the same name.
    if (const char* text = builtinBandPlan(choice))
    {
        std::istringstream in(text);
        return parseBandPlan(in, choice);
    }
    std::ifstream in(choice);
    if (!in)
        throw InputError(choice + ": not iaru1, iaru2 or iaru3, and no band file can be read there");
    return parseBandPlan(in, choice);
}
}  // namespace qorax
