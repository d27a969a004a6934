// The page's files, built into the simulator (sim/page).
#pragma once

#include <cstddef>

namespace qorax_sim
{
struct PageAsset
{
    const char* path; // as requested, "/" for the page itself
    const char* type; // Content-Type
    const char* content;
};
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;
} // namespace qorax_sim
