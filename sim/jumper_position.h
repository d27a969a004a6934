// The calibration jumper's positions as the bench names them, in scripts and over HTTP.
#pragma once

#include <optional>
#include <string>

#include "analog/analog_front_end.h"

namespace qorax_sim
{
inline std::optional<vboard::Jumper> jumperPosition(const std::string& name)
{
    if (name == "hw")
        return vboard::Jumper::Calibration;
    if (name == "normal")
        return vboard::Jumper::Normal;
    return std::nullopt;
}

inline const char* jumperName(vboard::Jumper position)
{
    return position == vboard::Jumper::Calibration ? "hw" : "normal";
}
} // namespace qorax_sim
