// The page's files, built into the simulator (sim/page).
#pragma once

#include <cstddef>

#include "http/page_asset.h"

namespace qorax_sim
{
extern const qorax_http::PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;
} // namespace qorax_sim
