#include "load_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analog/load.h"

namespace qorax_sim
{
namespace
{
constexpr const char* kFileKind = "s1p:";

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}
// A link may point anywhere; only a file that really is in the folder counts.
bool liesIn(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(file, error);
    return !error && real.parent_path() == folder;
}
} // namespace

LoadFolder::LoadFolder(std::optional<std::string> path) : path_(std::move(path)) {}

std::vector<std::string> LoadFolder::names() const
{
    std::vector<std::string> names;
    if (!path_)
        return names;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(*path_, error);
    if (error)
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && entry.path().extension() == ".s1p" && isPlainName(name) &&
            liesIn(folder, entry.path()))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LoadFolder::confine(const std::string& description) const
{
    // The parser takes everything after the kind as the file name, so the first "s1p:" is
    // the only place a file can be named; a second one would sit inside that name.
    const std::size_t at = description.find(kFileKind);
    if (at == std::string::npos)
        return description;
    const std::string name = description.substr(at + std::string(kFileKind).size());
    if (!isPlainName(name))
        throw vboard::LoadError("load '" + description + "': over HTTP a file is named without a folder, " +
                                "one of the --loads folder's");
    if (!path_)
        throw vboard::LoadError("load '" + description + "': no --loads folder was given, so no file can be named");
    const std::vector<std::string> offered = names();
    if (std::find(offered.begin(), offered.end(), name) == offered.end())
        throw vboard::LoadError("load '" + description + "': '" + name + "' is no .s1p file of the --loads folder");
    return description.substr(0, at) + kFileKind + (std::filesystem::path(*path_) / name).string();
}
} // namespace qorax_sim
