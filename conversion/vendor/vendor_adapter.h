// SPDX-License-Identifier: MIT
// Cutter families: the client name of the plugin configuration picks one of
// three adapters that know the family's device format and framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cut_core {

using ClientId = std::int32_t;

inline constexpr ClientId kClientBrevan = 0;
inline constexpr ClientId kClientDastrin = 1;
inline constexpr ClientId kClientPellori = 2;
inline constexpr ClientId kClientToleno = 3;

// What the window hands the adapter when it frames the device text.
struct AdapterContext {
    std::int32_t dieCutter = 0;
    std::string toolPrefix;
    // Page width for the die-cutter header; 0 or less means "take it from the
    // device text" (see TolenoPageWidthUnits).
    double pageWidthMm = 0.0;
};

// One scan-and-cut segment before framing.
struct ScanSegmentText {
    std::string hpgl;
    std::string lengthCommand;
    std::string premoveCommand;
};

class IVendorAdapter {
public:
    virtual ~IVendorAdapter() = default;
    virtual std::int32_t DeviceFormat() const = 0;
    virtual std::string WrapDeviceText(const std::string& deviceText, const AdapterContext& context) const = 0;
    virtual std::string ComposeScanSegment(const ScanSegmentText& segment) const = 0;
};

// Client name (UTF-8) to ClientId; unknown names are the Brevan family.
ClientId ClientIdFromName(std::string_view clientName);

// Never null; the adapters live for the whole process.
const IVendorAdapter& AdapterForClient(ClientId clientId);

// Number of spaces after "CT1;" in the die-cutter header.
inline constexpr std::size_t kTolenoCt1Spaces = 1025;

// The page width, in device units, that the die-cutter header carries when the
// caller gives none: the job's extent across the device y axis (the drawing's
// x axis under the default orientation), i.e. the largest y named by a PU/PD
// command, truncated toward zero; 0 when the text names no point.
std::int64_t TolenoPageWidthUnits(std::string_view deviceText);

}  // namespace cut_core
