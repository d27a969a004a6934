/*
 * Screens a path before it is read whole, using the error_code overloads so that a failed query
 * does not itself throw.
 */
#include "data_file.h"

#include <filesystem>
#include <stdexcept>

namespace vboard
{
void checkDataFile(const std::string& path, std::uintmax_t largestMiB)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return;
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error("'" + path + "' is not a regular file");
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    // The shift turns MiB into bytes: 2 allows 2097152.
    if (!error && bytes > (largestMiB << 20))
        throw std::runtime_error("'" + path + "' is larger than " + std::to_string(largestMiB) + " MiB");
}
}  // namespace vboard
