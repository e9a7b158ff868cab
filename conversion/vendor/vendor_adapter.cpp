// SPDX-License-Identifier: MIT
#include "conversion/vendor/vendor_adapter.h"

#include <cmath>
#include <optional>
#include <vector>

#include "conversion/text_number.h"
#include "conversion/device_geometry.h"

namespace cut_core {
namespace {

std::vector<std::string_view> SplitCommands(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithPen(std::string_view cmd, char second) {
    return cmd.size() >= 2 && Upper(cmd[0]) == 'P' && Upper(cmd[1]) == second;
}

struct XY {
    double x;
    double y;
};

// "PUx,y" / "PDx,y" in either case, blanks allowed around both numbers.
std::optional<XY> PenCoordinates(std::string_view cmd) {
    if (!StartsWithPen(cmd, 'U') && !StartsWithPen(cmd, 'D')) return std::nullopt;
    std::string_view rest = cmd.substr(2);
    auto skipBlank = [&rest] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    };
    std::size_t used = 0;
    skipBlank();
    auto x = ReadLeadingNumber(rest, &used);
    if (!x) return std::nullopt;
    rest.remove_prefix(used);
    skipBlank();
    if (rest.empty() || rest.front() != ',') return std::nullopt;
    rest.remove_prefix(1);
    skipBlank();
    auto y = ReadLeadingNumber(rest, &used);
    if (!y) return std::nullopt;
    rest.remove_prefix(used);
    skipBlank();
    if (!rest.empty() || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return XY{*x, *y};
}

// Nearest integer, halves to even, as plain decimal digits (no exponent,
// no "-0").
std::string RoundHalfEven(double v) {
    double r = std::nearbyint(v) + 0.0;
    return FormatFixed(r, 0);
}

class BrevanVendorAdapter final : public IVendorAdapter {
public:
    std::int32_t DeviceFormat() const override { return 0; }
    std::string WrapDeviceText(const std::string& deviceText, const AdapterContext&) const override {
        return deviceText;
    }
    std::string ComposeScanSegment(const ScanSegmentText& segment) const override {
        auto commands = SplitCommands(segment.hpgl);
        bool any = false;
        double maxX = 0.0;
        double maxY = 0.0;
        for (auto cmd : commands) {
            auto p = PenCoordinates(cmd);
            if (!p) continue;
            if (!any) {
                maxX = p->x;
                maxY = p->y;
                any = true;
            } else {
                if (p->x > maxX) maxX = p->x;
                if (p->y > maxY) maxY = p->y;
            }
        }
        std::string out = "IN;";
        out += "FSIZE" + RoundHalfEven(maxX) + "," + RoundHalfEven(maxY) + ";";
        out += segment.lengthCommand;
        for (auto cmd : commands) {
            if (StartsWithPen(cmd, 'U')) {
                out += "U";
                out += cmd.substr(2);
            } else if (StartsWithPen(cmd, 'D')) {
                out += "D";
                out += cmd.substr(2);
            } else {
                out += cmd;
            }
            out += ";";
        }
        out += "U0,0;";
        out += "@;@;";
        return out;
    }
};

class TolenoVendorAdapter final : public IVendorAdapter {
public:
    std::int32_t DeviceFormat() const override { return 3; }
    std::string WrapDeviceText(const std::string& deviceText, const AdapterContext& context) const override {
        if (deviceText.empty()) return {};
        if (context.dieCutter == 0) {
            return "IN;" + context.toolPrefix + deviceText + "PU0,0;" + " @ @ ";
        }
        if (context.dieCutter != 1) return deviceText;
        // A cutter must never receive the bare placeholder: without a width from
        // the caller, the header carries the job's own extent.
        std::int64_t widthUnits = (std::isfinite(context.pageWidthMm) && context.pageWidthMm > 0.0)
                                      ? TruncToInt64(context.pageWidthMm * kHostDeviceGeometry.unitsPerMm)
                                      : TolenoPageWidthUnits(deviceText);
        std::string page = "TB15;0,{PAGE_WIDTH},0,0;";
        const std::string placeholder = "{PAGE_WIDTH}";
        const std::string width = FormatInteger(widthUnits);
        for (std::size_t at = page.find(placeholder); at != std::string::npos;
             at = page.find(placeholder, at + width.size())) {
            page.replace(at, placeholder.size(), width);
        }
        std::string out = "CR;";
        out += page;
        out += "CT1;";
        out.append(kTolenoCt1Spaces, ' ');
        out += "IN;PA;";
        out += context.toolPrefix;
        out += deviceText;
        out += "PU0,0;";
        out += "!PG;";
        return out;
    }
    std::string ComposeScanSegment(const ScanSegmentText& segment) const override {
        return segment.lengthCommand + segment.hpgl;
    }
};

class TolenoCompatVendorAdapter final : public IVendorAdapter {
public:
    std::int32_t DeviceFormat() const override { return 1; }
    std::string WrapDeviceText(const std::string& deviceText, const AdapterContext&) const override {
        return deviceText;
    }
    std::string ComposeScanSegment(const ScanSegmentText& segment) const override {
        return segment.premoveCommand + segment.lengthCommand + segment.hpgl;
    }
};

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

ClientId ClientIdFromName(std::string_view clientName) {
    // Chinese names have no case; lower-casing ASCII is all the table needs.
    const std::string name = AsciiLower(clientName);
    struct Row {
        ClientId id;
        const char* names[4];
    };
    static const Row rows[] = {
        {kClientBrevan, {"brevan", "marquell", "马奎尔", nullptr}},
        {kClientDastrin, {"dtn", "dastrin", "达斯琳", nullptr}},
        {kClientPellori, {"plr", "pellori", "佩洛里", nullptr}},
        {kClientToleno, {"tl", "toleno", "托诺", "东城托诺"}},
    };
    for (const auto& row : rows) {
        for (const char* n : row.names) {
            if (n && name == n) return row.id;
        }
    }
    return kClientBrevan;
}

const IVendorAdapter& AdapterForClient(ClientId clientId) {
    // Function-local statics: created once, never destroyed by callers.
    static const BrevanVendorAdapter brevan;
    static const TolenoVendorAdapter toleno;
    static const TolenoCompatVendorAdapter compat;
    switch (clientId) {
        case kClientDastrin:
        case kClientPellori:
            return compat;
        case kClientToleno:
            return toleno;
        default:
            return brevan;
    }
}

std::int64_t TolenoPageWidthUnits(std::string_view deviceText) {
    bool any = false;
    double maxY = 0.0;
    for (auto cmd : SplitCommands(deviceText)) {
        auto p = PenCoordinates(cmd);
        if (!p) continue;
        if (!any || p->y > maxY) maxY = p->y;
        any = true;
    }
    if (!any || maxY <= 0.0) return 0;
    return TruncToInt64(maxY);
}

}  // namespace cut_core
