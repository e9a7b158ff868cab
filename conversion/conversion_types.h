// SPDX-License-Identifier: MIT
// Value records shared by the conversion driver, the engine bridge and the
// scan-and-cut and cut-by-colour conversions.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/device_geometry.h"

namespace cut_core {

struct ConversionOptions {
    double unitsPerMm = kHostDeviceGeometry.unitsPerMm;
    std::int32_t clientId = 0;
    std::int32_t cutMode = 0;  // 0 path order, 1 optimised
    double bladeOffset = 0.0;
    double overcut = 0.0;
    double preAlignLength = 0.0;
};

// Defaults to failure until a conversion fills it.
struct ConversionResult {
    bool ok = false;
    std::string error;
    std::string deviceText;
    std::string previewText;
    std::uint64_t pathCount = 0;
};

// One job path as the engine bridge sees it.
struct BridgePath {
    std::string d;
    std::string dashArray;
};

}  // namespace cut_core
