// SPDX-License-Identifier: MIT
#include "core/writer/family.h"

#include <string_view>
#include <vector>

#include "core/writer/mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;
using writer_detail::SwivelMark;

// How a dialect sets speed and force: `cut` or `swivel`, the first value,
// `between`, the second value, `end`. Inside a path the command is preceded
// by `in_path`.
struct ToolSpelling {
    std::string_view cut;
    std::string_view swivel;
    std::string_view between;
    std::string_view end;
    bool speed_first;
    std::string_view in_path;
};

// Brevan "T1,0,<speed>,<force>;", Toleno "SP<tool>;FS<force>;VS<speed>;"
// with tool 2 for swivel arcs.
constexpr ToolSpelling kBrevanTool{"T1,0,", "T1,0,", ",", ";", true, " "};
constexpr ToolSpelling kTolenoTool{"SP1;FS", "SP2;FS", ";VS", ";", false, ""};

struct Dialect {
    std::string_view header;        // opens the job, before the tool setting
    std::string_view after_tool;    // opens the job, after it
    const ToolSpelling* tool;       // null for a plain dialect: no tool settings at all
    std::string_view up, down;      // before the x,y of a move and of a cut
    std::string_view point_end;     // after every x,y
    std::string_view trailer;
};

// Toleno settles the blade with a one-unit test stroke at the origin, at a
// fixed force and speed, before the job's own tool setting.
constexpr Dialect kBrevan{"", "IN IN", &kBrevanTool, " U", " D", "", " U0,0 @;"};
constexpr Dialect kBrevanPlain{"", "IN IN", nullptr, " U", " D", "", " U0,0 @;"};
constexpr Dialect kToleno{"IN;FS60;VS200;PU0,0;PD1,1;PU0,0;", "", &kTolenoTool, "PU", "PD", ";", "PU0,0; @ @"};
constexpr Dialect kTolenoPlain{"", "", nullptr, "PU", "PD", ";", ""};

const Dialect* dialect_of(OutputFormat format) {
    switch (format) {
        case OutputFormat::Brevan: return &kBrevan;
        case OutputFormat::Toleno: return &kToleno;
        case OutputFormat::BrevanPlain: return &kBrevanPlain;
        case OutputFormat::TolenoPlain: return &kTolenoPlain;
        case OutputFormat::Hpgl:
        case OutputFormat::Path: break;
    }
    return nullptr;
}

void append_tool(TextBuffer& out, const ToolSpelling& tool, bool swivel, std::int32_t speed, std::int32_t force) {
    out += swivel ? tool.swivel : tool.cut;
    append_int(out, tool.speed_first ? speed : force);
    out += tool.between;
    append_int(out, tool.speed_first ? force : speed);
    out += tool.end;
}

void append_point(TextBuffer& out, std::string_view command, const Point& p, std::string_view end) {
    out += command;
    append_pair(out, p, 0);
    out += end;
}

TextBuffer write_dialect(DeviceStream& dev, const CutConfig& config, const Dialect& d, TextBuffer out) {
    // The planned speeds are never printed: tool settings carry the configured
    // speed, or the swivel speed on swivel arcs.
    const bool swivel_on = d.tool != nullptr && writer_detail::swivel_handling_on(config);
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);
    const std::int32_t swivel_speed = config.swivel_speed.value_or(config.speed);

    out.reserve(writer_detail::text_size_estimate(dev, 0));
    out += d.header;
    if (d.tool != nullptr) append_tool(out, *d.tool, false, config.speed, config.force);
    out += d.after_tool;
    while (const DevicePiece* next = dev.next()) {
        const DevicePiece& piece = *next;
        const std::vector<Point>& pts = piece.points;
        const std::size_t n = pts.size();
        std::size_t from = 0;
        if (piece.first) {
            append_point(out, d.up, pts[0], d.point_end);
            from = 1;
        }
        if (!swivel_on || (piece.swivel_ranges.empty() && !piece.arc_ended_before)) {
            writer_detail::append_points(out, pts, from, n, d.down, d.point_end);
            continue;
        }
        const std::vector<SwivelMark> marks = writer_detail::swivel_marks(piece);
        for (std::size_t i = from; i < n; ++i) {
            if (marks[i] != SwivelMark::None) {
                const bool swivel = marks[i] == SwivelMark::Swivel;
                out += d.tool->in_path;
                append_tool(out, *d.tool, swivel, swivel ? swivel_speed : config.speed,
                            swivel ? swivel_force : config.force);
            }
            append_point(out, d.down, pts[i], d.point_end);
        }
    }
    out += d.trailer;
    return out;
}

}  // namespace

TextBuffer write_family_text(DeviceStream& dev, const CutConfig& config, OutputFormat format, TextBuffer out) {
    const Dialect* d = dialect_of(format);
    if (d == nullptr) return out;
    return write_dialect(dev, config, *d, std::move(out));
}

TextBuffer write_family_text(const PathList& paths, const CutConfig& config, OutputFormat format) {
    DeviceStream dev(paths, config);
    return write_family_text(dev, config, format);
}

std::string write_brevan(const PathList& paths, const CutConfig& config) {
    return write_family_text(paths, config, OutputFormat::Brevan).str();
}

std::string write_toleno(const PathList& paths, const CutConfig& config) {
    return write_family_text(paths, config, OutputFormat::Toleno).str();
}

std::string write_brevan_plain(const PathList& paths, const CutConfig& config) {
    return write_family_text(paths, config, OutputFormat::BrevanPlain).str();
}

std::string write_toleno_plain(const PathList& paths, const CutConfig& config) {
    return write_family_text(paths, config, OutputFormat::TolenoPlain).str();
}

}  // namespace vexplot
