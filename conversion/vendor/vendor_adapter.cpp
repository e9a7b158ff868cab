// SPDX-License-Identifier: MIT
#include "conversion/vendor/vendor_adapter.h"

#include <algorithm>
#include <cmath>

#include "conversion/device_geometry.h"
#include "conversion/pen_moves.h"
#include "conversion/text_number.h"

namespace cut_core {
namespace {

// Nearest integer, halves to even, as plain decimal digits (no exponent,
// no "-0").
std::string RoundHalfEven(double v) {
    // Under the default rounding mode nearbyint sends halves to even, so 2.5 gives "2" and 3.5
    // gives "4". Adding 0.0 turns -0.0 into +0.0, so no "-0" is printed.
    double r = std::nearbyint(v) + 0.0;
    return FormatFixed(r, 0);
}

// The statement as written, its PU and PD in the family's short form.
void AppendWithShortMoves(std::string& out, std::string_view statement) {
    // copied counts how much of the statement is already in out. Each long-form PU or PD has its
    // two-letter name swapped for one letter, and everything else is copied verbatim, so "PU10,20"
    // becomes "U10,20". The offset arithmetic relies on command.text pointing into statement.
    std::size_t copied = 0;
    CutterCommands commands(statement);
    CutterCommand command;
    while (commands.Next(command)) {
        if (!command.IsPenMove() || command.shortForm) continue;
        const auto at = static_cast<std::size_t>(command.text.data() - statement.data());
        out.append(statement.substr(copied, at - copied));
        out += command.kind == CutterCommandKind::PenUp ? 'U' : 'D';
        copied = at + 2;
    }
    out.append(statement.substr(copied));
}

// This family reports device format 0 and passes device text through unframed; only scan segments
// get a frame.
class BrevanVendorAdapter final : public IVendorAdapter {
public:
    std::int32_t DeviceFormat() const override { return 0; }
    std::string WrapDeviceText(const std::string& deviceText, const AdapterContext&) const override {
        return deviceText;
    }
    // One pass both rewrites the moves and tracks the largest x and y they name. The first move
    // seeds both maxima, so negative coordinates still count. A segment with no move gives
    // "FSIZE0,0;". After the header come the length command, the moves, a return to the origin and
    // the trailer.
    std::string ComposeScanSegment(const ScanSegmentText& segment) const override {
        bool any = false;
        double maxX = 0.0;
        double maxY = 0.0;
        std::string moves;
        CutterStatements statements(segment.hpgl);
        std::string_view statement;
        while (statements.Next(statement)) {
            if (const auto m = StatementMove(statement)) {
                maxX = any ? std::max(maxX, m->x) : m->x;
                maxY = any ? std::max(maxY, m->y) : m->y;
                any = true;
            }
            AppendWithShortMoves(moves, statement);
            moves += ';';
        }
        std::string out = "IN;";
        out += "FSIZE" + RoundHalfEven(maxX) + "," + RoundHalfEven(maxY) + ";";
        out += segment.lengthCommand;
        out += moves;
        out += "U0,0;";
        out += "@;@;";
        return out;
    }
};

class TolenoVendorAdapter final : public IVendorAdapter {
public:
    std::int32_t DeviceFormat() const override { return 3; }
    std::string WrapDeviceText(const std::string& deviceText, const AdapterContext& context) const override {
        // Empty text stays empty, so no header is ever sent without content.
        if (deviceText.empty()) return {};
        // dieCutter 0 gets the plain frame, 1 gets the die-cutter header, and any other value
        // returns the text unchanged.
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
        // The search resumes after the inserted width, so the width's digits are never searched
        // again.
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
    // Toleno segments carry no premove, only the length command before the moves.
    std::string ComposeScanSegment(const ScanSegmentText& segment) const override {
        return segment.lengthCommand + segment.hpgl;
    }
};

// Dastrin and Pellori share this format 1 adapter; their segments are premove, length command and
// moves, in that order.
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

// Only ASCII letters are lower-cased and whole names must match exactly, so "TOLENO" gives
// kClientToleno while " toleno" falls through to Brevan. Null name slots are skipped.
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

// Any id outside the switch, including unknown values, gets the Brevan adapter.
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

// Only statements that name a move count. The first move seeds maxY, so a text whose y values are
// all negative ends up returning 0. For example, "PU0,100;PD50,250.9" gives 250.
std::int64_t TolenoPageWidthUnits(std::string_view deviceText) {
    bool any = false;
    double maxY = 0.0;
    CutterStatements statements(deviceText);
    std::string_view statement;
    while (statements.Next(statement)) {
        const auto m = StatementMove(statement);
        if (!m) continue;
        if (!any || m->y > maxY) maxY = m->y;
        any = true;
    }
    if (!any || maxY <= 0.0) return 0;
    return TruncToInt64(maxY);
}

}  // namespace cut_core
