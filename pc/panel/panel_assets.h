// The panel's page, built into the program (pc/panel/page and uPlot).
#pragma once

#include <cstddef>

#include "http/page_asset.h"

namespace qorax::panel
{
extern const qorax_http::PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;
} // namespace qorax::panel
