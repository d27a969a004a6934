// How far the quantities a chart draws reach for a repeated reading: every Γ within one
// spread of its magnitude and of its phase either side, the region the page draws as a band.
#pragma once

#include <array>
#include <optional>

#include "pc/sweep.h"

namespace qorax::panel
{
enum class SpreadQuantity
{
    Swr,
    ReturnLoss,
    R,
    X,
    ZAbs,
    Phase, // of Z, degrees
};
constexpr std::array<SpreadQuantity, 6> kSpreadQuantities = {SpreadQuantity::Swr,  SpreadQuantity::ReturnLoss,
                                                             SpreadQuantity::R,    SpreadQuantity::X,
                                                             SpreadQuantity::ZAbs, SpreadQuantity::Phase};
// The key of the quantity in a point of the program's JSON.
const char* spreadKey(SpreadQuantity quantity);

struct SpreadRange
{
    // Empty where the region reaches an infinite value (an SWR or impedance at |Γ| = 1, a
    // return loss at Γ = 0).
    std::optional<double> low;
    std::optional<double> high;
};

SpreadRange readingSpread(const Reading& reading, double referenceOhms, SpreadQuantity quantity);
} // namespace qorax::panel
