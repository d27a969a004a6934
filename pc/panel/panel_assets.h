// The panel's page, built into the program (pc/panel/page and uPlot).
#pragma once

#include <cstddef>

namespace qorax::panel
{
struct PageAsset
{
    const char* path; // as requested, "/" for the page itself
    const char* type; // Content-Type
    const char* content;
};
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;
} // namespace qorax::panel
