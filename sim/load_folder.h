// The folder of Touchstone files that the page offers as loads (--loads DIR). Requests
// that arrive over HTTP may come from any web page the user has open, so a load named
// there may read no file but one of this folder's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qorax_sim
{
class LoadFolder
{
public:
    // Without a folder, no description with a file in it is taken over HTTP.
    explicit LoadFolder(std::optional<std::string> path = std::nullopt);

    const std::optional<std::string>& path() const { return path_; }
    // The .s1p files in the folder now, by name, sorted.
    std::vector<std::string> names() const;
    // The description to put on the port for one that came over HTTP: an "s1p:NAME" in it
    // becomes the path of NAME in the folder. Throws vboard::LoadError, having read
    // nothing, when NAME is not a plain name of a file in the folder.
    std::string confine(const std::string& description) const;

private:
    std::optional<std::string> path_;
};
} // namespace qorax_sim
