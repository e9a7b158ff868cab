// SPDX-License-Identifier: MIT
#include "core/svg/svg_intake.h"

#include <cmath>
#include <span>

#include "core/svg/number.h"
#include "core/svg/svg_document.h"

namespace vexplot {
namespace {

// Point of a command through the node's transform, in single precision as
// the reader delivers it, then widened.
Point map_point(const svg::Affine& t, const svg::Vec2f& p) {
    const float x = t.a * p.x + t.c * p.y + t.e;
    const float y = t.b * p.x + t.d * p.y + t.f;
    return {static_cast<double>(x), static_cast<double>(y)};
}

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void append_subpaths(const svg::Affine& transform, std::span<const svg::Command> cmds,
                     const std::optional<std::string>& fill, std::vector<SvgSubpath>& out, std::int32_t clip) {
    SvgSubpath sub;
    bool open = false;
    Point current{};
    Point start{};
    const auto finish = [&]() {
        if (open && !sub.segments.empty()) out.push_back(std::move(sub));
        open = false;
    };
    for (std::size_t ci = 0; ci < cmds.size(); ++ci) {
        const svg::Command& c = cmds[ci];
        Point pts[3];
        const int count = c.kind == svg::CommandKind::Cubic ? 3 : c.kind == svg::CommandKind::Quad ? 2
                          : c.kind == svg::CommandKind::Close ? 0 : 1;
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            pts[i] = map_point(transform, c.p[i]);
            ok = ok && finite(pts[i]);
        }
        // A point the transform pushes beyond single precision ends the
        // path here, like an error in its data: no infinities downstream.
        if (!ok) break;
        switch (c.kind) {
            case svg::CommandKind::Move:
                finish();
                sub = SvgSubpath{{}, fill, false, clip};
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
                    if (std::fabs(current.x - start.x) > 1e-12 || std::fabs(current.y - start.y) > 1e-12) {
                        sub.segments.push_back(Segment::line(current, start));
                    }
                    sub.closed = true;
                }
                current = start;
                break;
        }
    }
    finish();
}

namespace {

// Turns each path into subpaths as the reader finds it, so the normalised
// tree is never held in full. A very long path waits in the compact form the
// reader delivers until the reader, with its copy of the text and its XML
// tree, is gone: of the text, the tree and the path's segments, at most two
// are held at a time.
class IntakeSink final : public svg::PathSink {
public:
    // One subpath per shape is the common case; more only regrow the list.
    void expect(std::size_t shape_elements) override { out_.reserve(shape_elements); }

    std::vector<svg::Command>& commands() override { return current_; }

    void path(const svg::Affine& transform, std::size_t first, const std::optional<svg::Fill>& fill) override {
        clipped_path(transform, first, fill, -1);
    }

    void clipped_path(const svg::Affine& transform, std::size_t first, const std::optional<svg::Fill>& fill,
                      std::int32_t clip) override {
        const std::span<const svg::Command> cmds(current_.data() + first, current_.size() - first);
        if (cmds.size() < kDeferCommands) {
            append_subpaths(transform, cmds, fill_color_of(fill), out_, clip);
            current_.clear();
            return;
        }
        if (first != 0) current_.erase(current_.begin(), current_.begin() + static_cast<std::ptrdiff_t>(first));
        deferred_.push_back({out_.size(), transform, fill_color_of(fill), std::move(current_), clip});
        current_ = std::vector<svg::Command>();
    }

    // All subpaths in document order; call once the reader is gone.
    std::vector<SvgSubpath> finish() {
        if (deferred_.empty()) return std::move(out_);
        std::vector<SvgSubpath> all;
        all.reserve(out_.size() + deferred_.size());
        std::size_t next = 0;
        for (Deferred& d : deferred_) {
            for (; next < d.at; ++next) all.push_back(std::move(out_[next]));
            append_subpaths(d.transform, d.commands, d.fill, all, d.clip);
            d.commands = std::vector<svg::Command>();  // freed before the next one grows
        }
        for (; next < out_.size(); ++next) all.push_back(std::move(out_[next]));
        return all;
    }

private:
    // About 1.8 MB of commands; a sheet of ordinary shapes never waits.
    static constexpr std::size_t kDeferCommands = std::size_t{1} << 16;

    struct Deferred {
        std::size_t at = 0;  // its subpaths go before out_[at]
        svg::Affine transform;
        std::optional<std::string> fill;
        std::vector<svg::Command> commands;
        std::int32_t clip = -1;
    };
    std::vector<svg::Command> current_;
    std::vector<SvgSubpath> out_;
    std::vector<Deferred> deferred_;
};

}  // namespace

std::string shortest_number(double v) { return svg::format_shortest(v); }

std::optional<std::string> fill_color_of(const std::optional<svg::Fill>& fill) {
    if (!fill || fill->kind != svg::PaintKind::Color || !(fill->opacity >= 1e-6f)) return std::nullopt;
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "#";
    for (std::uint8_t v : {fill->color.r, fill->color.g, fill->color.b}) {
        s.push_back(kHex[v >> 4]);
        s.push_back(kHex[v & 15]);
    }
    return s;
}

std::vector<ClipArea> collect_clips(const std::vector<svg::ClipRegion>& regions) {
    std::vector<ClipArea> out;
    out.reserve(regions.size());
    for (const svg::ClipRegion& r : regions) {
        ClipArea area;
        area.within = r.within;
        for (const svg::ClipShape& shape : r.shapes) {
            ClipOutline outline;
            outline.even_odd = shape.rule == svg::FillRule::EvenOdd;
            outline.clip = shape.clip;
            append_subpaths(shape.transform, shape.commands, std::nullopt, outline.subpaths);
            area.outlines.push_back(std::move(outline));
        }
        out.push_back(std::move(area));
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
    options.clip_paths = config.honour_clip_paths;
    options.clip_to_page = config.clip_to_page;
    SvgIntake intake;
    {
        IntakeSink sink;
        svg::WalkResult walked = svg::walk_paths(svg, options, sink);
        if (!walked.ok) return Result<SvgIntake>::failure(ErrorKind::SvgParse, std::move(walked.error));
        intake.subpaths = sink.finish();
        intake.clips = collect_clips(walked.clips);
    }
    intake.mm_per_unit = 25.4 / dpi;
    return Result<SvgIntake>::success(std::move(intake));
}

}  // namespace vexplot
