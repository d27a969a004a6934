// Amateur band plans: the IARU regions' built in, or a person's own file of the same form.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace qorax
{
struct Band
{
    std::string name;
    double startHz = 0;
    double stopHz = 0;
};

// Lines of `name,start_hz,stop_hz`; blank lines, `#` comments and a header line whose
// fields are those names are skipped. Throws InputError "<name>, line <n>: <reason>".
std::vector<Band> parseBandPlan(std::istream& in, const std::string& name);

// "iaru1", "iaru2", "iaru3", or the path of a band file.
std::vector<Band> bandPlan(const std::string& choice);
}  // namespace qorax
