/*
 * Turns SVG text into subpaths of line, quadratic and cubic segments in user units, each with an
 * optional "#RRGGBB" fill and a closed flag. read_svg checks svg_dpi, runs the reader with that
 * dpi and hands its document to collect_subpaths, which visits path nodes in document order.
 * collect_node maps each command through the node's transform and cuts a new subpath at every
 * move. mm_per_unit carries the millimetre size of one user unit, since the segments themselves
 * stay unscaled.
 */
#include "svg_intake.h"

#include <cmath>

#include "svg/number.h"
#include "svg/svg_document.h"

namespace vexplot {
namespace {

// Point of a command through the node's transform, in single precision as
// the reader delivers it, then widened.
Point map_point(const svg::Affine& t, const svg::Vec2f& p) {
    // The sum is computed in float, as the reader delivers it, so a result past float range
    // becomes infinity and is then caught by finite().
    const float x = t.a * p.x + t.c * p.y + t.e;
    const float y = t.b * p.x + t.d * p.y + t.f;
    return {static_cast<double>(x), static_cast<double>(y)};
}

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void collect_node(const svg::Node& node, std::vector<SvgSubpath>& out) {
    const std::optional<std::string> fill = fill_color_of(node.fill);
    SvgSubpath sub;
    bool open = false;
    Point current{};
    Point start{};
    // Only an opened subpath with at least one segment is kept, so a lone move, or a move followed
    // at once by another move, leaves nothing.
    const auto finish = [&]() {
        if (open && !sub.segments.empty()) out.push_back(std::move(sub));
        open = false;
    };
    const std::vector<svg::Command>& cmds = node.commands;
    for (std::size_t ci = 0; ci < cmds.size(); ++ci) {
        const svg::Command& c = cmds[ci];
        Point pts[3];
        // Point counts follow the Command layout: three for Cubic, two for Quad, none for Close,
        // one otherwise.
        const int count = c.kind == svg::CommandKind::Cubic ? 3 : c.kind == svg::CommandKind::Quad ? 2
                          : c.kind == svg::CommandKind::Close ? 0 : 1;
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            pts[i] = map_point(node.transform, c.p[i]);
            ok = ok && finite(pts[i]);
        }
        // A point the transform pushes beyond single precision ends the
        // path here, like an error in its data: no infinities downstream.
        if (!ok) break;
        switch (c.kind) {
            case svg::CommandKind::Move:
                finish();
                sub = SvgSubpath{{}, fill, false};
                open = true;
                {
                    // One allocation per subpath: at most one segment per command up to the next move.
                    std::size_t n = 0;
                    for (std::size_t k = ci + 1; k < cmds.size() && cmds[k].kind != svg::CommandKind::Move; ++k) ++n;
                    sub.segments.reserve(n);
                }
                start = current = pts[0];
                break;
            case svg::CommandKind::Line:
                // A drawing command before any move still moves current but adds no segment.
                if (open) sub.segments.push_back(Segment::line(current, pts[0]));
                current = pts[0];
                break;
            case svg::CommandKind::Quad:
                if (open) sub.segments.push_back(Segment::quad(current, pts[0], pts[1]));
                current = pts[1];
                break;
            case svg::CommandKind::Cubic:
                if (open) sub.segments.push_back(Segment::cubic(current, pts[0], pts[1], pts[2]));
                current = pts[2];
                break;
            case svg::CommandKind::Close:
                if (open) {
                    // The closing line is added only when the pen is more than 1e-12 away from the
                    // start: M0,0 L10,0 L10,10 Z gains a line from 10,10 back to 0,0.
                    if (std::fabs(current.x - start.x) > 1e-12 || std::fabs(current.y - start.y) > 1e-12) {
                        sub.segments.push_back(Segment::line(current, start));
                    }
                    sub.closed = true;
                }
                // Close sets the pen back to the subpath's start point.
                current = start;
                break;
        }
    }
    finish();
}

}  // namespace

std::string shortest_number(double v) { return svg::format_shortest(v); }

std::optional<std::string> fill_color_of(const std::optional<svg::Fill>& fill) {
    // Written as !(opacity >= 1e-6f) so that a NaN opacity is refused as well as zero.
    if (!fill || fill->kind != svg::PaintKind::Color || !(fill->opacity >= 1e-6f)) return std::nullopt;
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "#";
    for (std::uint8_t v : {fill->color.r, fill->color.g, fill->color.b}) {
        // Each channel becomes two upper-case hex digits: r 255, g 128, b 0 gives "#FF8000".
        s.push_back(kHex[v >> 4]);
        s.push_back(kHex[v & 15]);
    }
    return s;
}

std::vector<SvgSubpath> collect_subpaths(const svg::Document& document) {
    std::vector<SvgSubpath> out;
    for (const svg::Node& node : document.nodes) {
        if (node.kind == svg::NodeKind::Path) collect_node(node, out);
    }
    return out;
}

Result<SvgIntake> read_svg(std::string_view svg, const CutConfig& config) {
    const double dpi = config.svg_dpi;
    // NaN and infinity cannot come from JSON, but are refused all the same:
    // they would turn every coordinate into garbage.
    if (!(dpi > 0) || !std::isfinite(dpi)) {
        return Result<SvgIntake>::failure(ErrorKind::InvalidConfig, "svg_dpi 必须 > 0，实际 " + shortest_number(dpi));
    }
    svg::ParseOptions options;
    options.dpi = dpi;
    svg::ParseResult parsed = svg::parse_document(svg, options);
    if (!parsed.ok) return Result<SvgIntake>::failure(ErrorKind::SvgParse, parsed.error);
    SvgIntake intake;
    intake.subpaths = collect_subpaths(parsed.document);
    // At 96 dpi one user unit is 25.4 / 96, about 0.2646 mm.
    intake.mm_per_unit = 25.4 / dpi;
    return Result<SvgIntake>::success(std::move(intake));
}

}  // namespace vexplot
