// SPDX-License-Identifier: MIT
#include "production/production_job.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "conversion/color_conversion.h"
#include "conversion/job_conversion.h"
#include "conversion/device_geometry.h"
#include "conversion/pen_moves.h"

namespace cut_core::production {
namespace {

// More paths than this in one job is a runaway copy count, not a sign.
constexpr std::size_t kMaxPathsAfterCopies = 1000000;
// Room for rounding when a row of copies fills the media exactly.
constexpr double kFitSlackMm = 1e-9;

// Only these paths are measured, moved, copied, repeated and matched. All other paths pass through
// or are left out of copies after the first.
bool Drawn(const CutJobPath& p) { return p.cut && !p.d.empty(); }

// "160", "12.5", "0.25": millimetres for messages.
std::string Mm(double v) {
    // The value is formatted with two decimals and then trailing zeros are trimmed. For example,
    // "160.00" becomes "160", "12.50" becomes "12.5", and "-0.00" becomes "-0", which is returned
    // as "0".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

bool Finite(double v) { return std::isfinite(v); }

// There is one entry per drawn path, in list order. Because undrawn paths are skipped, the indices
// do not line up with `paths`.
std::vector<std::vector<Polyline>> Outlines(const std::vector<CutJobPath>& paths) {
    std::vector<std::vector<Polyline>> out;
    for (const CutJobPath& p : paths) {
        if (Drawn(p)) out.push_back(FlattenPathData(p.d, kGeometryToleranceMm));
    }
    return out;
}

Box BoundsOfAll(const std::vector<std::vector<Polyline>>& shapes) {
    Box b;
    for (const auto& s : shapes) b.Add(BoundsOf(s));
    return b;
}

// Device x runs along job y. For example, job point (10, 20) mm becomes device
// (20·kDeviceUnitsPerMm, 10·kDeviceUnitsPerMm). DeviceDeltaToJob reverses a device offset back to
// job millimetres.
static_assert(kHostDeviceGeometry.swapsAxes, "device x runs along the job's y");
Point2 JobToDevice(Point2 p) { return {p.y * kDeviceUnitsPerMm, p.x * kDeviceUnitsPerMm}; }
Point2 DeviceDeltaToJob(Point2 d) { return {d.y / kDeviceUnitsPerMm, d.x / kDeviceUnitsPerMm}; }

// Undrawn paths keep their data, and each drawn path is rewritten with the same offset.
void TranslatePaths(std::vector<CutJobPath>& paths, Point2 by) {
    for (CutJobPath& p : paths) {
        if (Drawn(p)) p.d = TranslatePathData(p.d, by.x, by.y);
    }
}

// This builds "M x y L x y ... Z" from the points, formatted with FormatNumber. The closing " Z"
// is added only when asked.
std::string PathText(std::initializer_list<Point2> points, bool close) {
    std::string d;
    for (Point2 p : points) {
        d += d.empty() ? "M" : " L";
        d += FormatNumber(p.x) + " " + FormatNumber(p.y);
    }
    if (close) d += " Z";
    return d;
}

CutJobPath NewPath(std::string id, std::string d) {
    CutJobPath p;
    p.id = std::move(id);
    p.d = std::move(d);
    return p;
}

// The preview the engine makes of these paths with the origin kept, as
// sub-paths in device units.
bool DevicePreview(const std::vector<CutJobPath>& paths, const JobSettings& settings, std::vector<Polyline>& subPaths,
                   std::string& error) {
    const ConversionOptions options = BuildConversionOptions(settings.tools, settings.currentCarrier, settings.cutMode);
    const ConversionResult r = ConvertPaths(paths, options, JobTexts::Preview, /*preserveOrigin=*/true);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    subPaths = ReadPathText(r.previewText);
    return true;
}

// The preview of cutting these paths colour by colour, as the window shows
// it: the rows' order, each path where the job has it.
bool ColourPreview(const std::vector<CutJobPath>& paths, const JobSettings& settings, std::vector<Polyline>& subPaths,
                   std::string& error) {
    // The paths are wrapped in a minimal millimetre job so ConvertByColor can order them by the
    // colour rows.
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = paths;
    const ConversionResult r = ConvertByColor(job, settings.colorRows, settings.tools, settings.cutMode, false);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    subPaths = ReadPathText(r.previewText);
    return true;
}

// An empty preview gives the device origin.
Point2 DeviceMin(const std::vector<Polyline>& subPaths) {
    const Box b = BoundsOf(subPaths);
    return b.Empty() ? Point2{} : Point2{b.minX, b.minY};
}

// Moves the paths so that, converted with the origin kept, their smallest
// device x and y land on `target`.
bool AnchorAt(std::vector<CutJobPath>& paths, JobSettings& settings, Point2 target, std::string& error) {
    std::vector<Polyline> subPaths;
    if (!DevicePreview(paths, settings, subPaths, error)) return false;
    const Point2 own = DeviceMin(subPaths);
    TranslatePaths(paths, DeviceDeltaToJob({target.x - own.x, target.y - own.y}));
    settings.keepOrigin = true;
    return true;
}

// A cut path's outline in device units, for telling which path a preview
// sub-path was made from.
struct DeviceShape {
    std::vector<Polyline> lines;
    Box box;
};

// Boxes that only touch count as overlapping, and an empty box overlaps nothing.
bool Overlap(const Box& a, const Box& b) {
    return !a.Empty() && !b.Empty() && a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Once the running sum passes stopAbove times the sample count, the mean can no longer beat the
// current best, so infinity is returned early. With stopAbove infinite, all samples are measured.
// A shape with no segments gives infinity.
double MeanDistance(const std::vector<Point2>& samples, const DeviceShape& shape, double stopAbove) {
    double sum = 0.0;
    for (Point2 p : samples) {
        double best = std::numeric_limits<double>::infinity();
        for (const Polyline& l : shape.lines) {
            for (std::size_t i = 1; i < l.size(); ++i) best = std::min(best, DistanceToSegment(p, l[i - 1], l[i]));
        }
        sum += best;
        if (sum > stopAbove * static_cast<double>(samples.size())) return std::numeric_limits<double>::infinity();
    }
    return sum / static_cast<double>(samples.size());
}

// The shape nearest to a sub-path on average over its points: the engine
// cuts a shape along its outline (a compensated knife strays from it by the
// blade offset at corners), so its own shape is the nearest by far.
std::size_t OwnerOf(const Polyline& sub, const std::vector<DeviceShape>& shapes, double reach) {
    // At most 24 points are sampled, spread evenly from first to last. With n = 100, index
    // i*(99)/23 runs from 0 to 99. A sub-path of 24 points or fewer uses all of them.
    constexpr std::size_t kSamples = 24;
    std::vector<Point2> samples;
    const std::size_t n = sub.size();
    for (std::size_t i = 0; i < std::min(n, kSamples); ++i) samples.push_back(sub[n <= kSamples ? i : i * (n - 1) / (kSamples - 1)]);
    Box area;
    for (Point2 p : sub) area.Add(p);
    area = area.Grown(reach);
    std::size_t owner = 0;
    double best = std::numeric_limits<double>::infinity();
    // The first pass measures only shapes whose box meets the sub-path's area grown by `reach`. If
    // none gives a finite mean, the second pass tries every shape. If nothing is ever finite, the
    // owner stays 0.
    for (int pass = 0; pass < 2 && !std::isfinite(best); ++pass) {
        for (std::size_t j = 0; j < shapes.size(); ++j) {
            if (pass == 0 && !Overlap(area, shapes[j].box)) continue;
            const double d = MeanDistance(samples, shapes[j], best);
            if (d < best) {
                best = d;
                owner = j;
            }
        }
    }
    return owner;
}

// The preview is built as shown, and the chosen sub-path is mapped to its job path by nearest
// outline. Paths cut before it are then removed or switched off according to the order in use. The
// offset of the whole job is kept, and passes are added again.
bool CutFrom(ProductionJob& out, const ProductionOptions& options) {
    JobSettings& settings = out.settings;
    std::vector<CutJobPath>& list = ConvertedPaths(out.job, settings.dieCutter);
    std::vector<std::size_t> cutIndex;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (Drawn(list[i])) cutIndex.push_back(i);
    }
    if (cutIndex.empty()) {
        out.error = "no cuttable paths in job";
        return false;
    }
    // What the preview shows: the paths with their passes, in the order they
    // are cut (the engine's, or colour by colour).
    const bool byColor = !settings.colorRows.empty();
    std::vector<Polyline> subPaths;
    // The passes are included so that index `k` counts sub-paths exactly as the preview listed
    // them, repeats included.
    if (!(byColor ? ColourPreview(RepeatPasses(list, options.passes), settings, subPaths, out.error)
                  : DevicePreview(RepeatPasses(list, options.passes), settings, subPaths, out.error)))
        return false;
    const std::size_t k = static_cast<std::size_t>(options.fromSubPath);
    if (k >= subPaths.size()) {
        out.failure.problem = ProductionProblem::StalePath;
        out.error = "the chosen path is not in the job any more; select it again";
        return false;
    }
    std::vector<DeviceShape> shapes;
    shapes.reserve(cutIndex.size());
    for (std::size_t i : cutIndex) {
        DeviceShape s;
        // Outlines are flattened in job millimetres and mapped to device units, so they can be
        // compared with the preview's sub-paths.
        for (Polyline& l : FlattenPathData(list[i].d, kGeometryToleranceMm)) {
            for (Point2& p : l) p = JobToDevice(p);
            s.box.Add(BoundsOf({l}));
            s.lines.push_back(std::move(l));
        }
        shapes.push_back(std::move(s));
    }
    const ConversionOptions conv = BuildConversionOptions(settings.tools, settings.currentCarrier, settings.cutMode);
    // This is how far a cut sub-path may stray from its outline: blade offset, overcut and
    // pre-align length plus 1 mm, in device units. It sizes the first-pass search area in OwnerOf.
    const double reach = (std::fabs(conv.bladeOffset) + std::fabs(conv.overcut) + std::fabs(conv.preAlignLength) + 1.0) *
                         kDeviceUnitsPerMm;

    const std::size_t first = OwnerOf(subPaths[k], shapes, reach);
    out.firstPath = first;
    out.pathCount = cutIndex.size();
    if (byColor) {
        // Cut by colour goes row by row: what comes before the chosen path in
        // that order stays uncut.
        const std::vector<ColorAssignment> order = ColorCuttingOrder(list, settings.colorRows);
        // This finds where the chosen path sits in the colour order. Every path ordered before it
        // is switched off but stays in the list, so colour rows still find their ids.
        std::size_t at = 0;
        while (at < order.size() && order[at].path != cutIndex[first]) ++at;
        if (at == order.size()) {
            out.failure.problem = ProductionProblem::NoColourForPath;
            out.error = "the chosen path has no colour that is cut";
            return false;
        }
        for (std::size_t j = 0; j < at; ++j) list[order[j].path].cut = false;
    } else if (settings.cutMode == 0) {
        // In path order everything before the chosen path stays uncut.
        for (std::size_t j = 0; j < first; ++j) list[cutIndex[j]].cut = false;
    } else {
        // The optimised order as the preview showed it, from the chosen path
        // on; converted in path order so the engine keeps it.
        std::vector<bool> taken(cutIndex.size(), false);
        std::vector<CutJobPath> rest;
        for (std::size_t i = k; i < subPaths.size(); ++i) {
            const std::size_t owner = i == k ? first : OwnerOf(subPaths[i], shapes, reach);
            if (taken[owner]) continue;
            taken[owner] = true;
            rest.push_back(list[cutIndex[owner]]);
        }
        list = std::move(rest);
        // The list is already in the order the preview showed. Path order stops the engine from
        // optimising it again.
        settings.cutMode = 0;
    }
    if (!byColor) {
        // The whole job is moved to the origin by its smallest point; without
        // the paths before the chosen one it would move elsewhere. Keeping
        // the full job's offset puts every path where it was.
        const Point2 full = DeviceMin(subPaths);
        TranslatePaths(list, DeviceDeltaToJob({-full.x, -full.y}));
        settings.keepOrigin = true;
    }
    // Passes are added here, after the list was trimmed, because the caller skips RepeatPasses
    // when cutting from a path.
    list = RepeatPasses(list, options.passes);
    return true;
}

}  // namespace

// Any setting away from its default turns production on: one copy, no grid, no weeding, one pass,
// no test cut, and a negative fromSubPath.
bool ProductionActive(const ProductionOptions& o) {
    return o.copies != 1 || o.columns != 0 || o.rows != 0 || o.weedBox || o.weedLines || o.passes != 1 ||
           o.testCut || o.fromSubPath >= 0;
}

// A width of 0 means the media width is not set, so the default width is used.
double MediaWidthOf(const ProductionOptions& o) { return o.mediaWidthMm > 0.0 ? o.mediaWidthMm : kDefaultMediaWidthMm; }

// A grid (columns or rows non-zero) replaces the copy count and needs both values at least 1.
// Columns times rows is multiplied as long long, so large values cannot wrap before the limit is
// checked.
std::string CheckProductionOptions(const ProductionOptions& o) {
    if (o.columns != 0 || o.rows != 0) {
        if (o.columns < 1 || o.rows < 1)
            return "a grid of copies needs at least 1 column and 1 row (got " + std::to_string(o.columns) + "x" +
                   std::to_string(o.rows) + ")";
        if (static_cast<long long>(o.columns) * o.rows > kMaxCopies)
            return "at most " + std::to_string(kMaxCopies) + " copies (got " + std::to_string(o.columns) + "x" +
                   std::to_string(o.rows) + ")";
    } else if (o.copies < 1 || o.copies > kMaxCopies) {
        return "the number of copies must be 1 to " + std::to_string(kMaxCopies) + " (got " + std::to_string(o.copies) +
               ")";
    }
    if (!Finite(o.gapMm) || o.gapMm < 0.0) return "the gap between copies must be 0 mm or more (got " + Mm(o.gapMm) + " mm)";
    // A width of 0 passes here; MediaWidthOf then falls back to the default width.
    if (!Finite(o.mediaWidthMm) || o.mediaWidthMm < 0.0 || o.mediaWidthMm > kMaxMediaWidthMm)
        return "the media width must be more than 0 mm and at most " + Mm(kMaxMediaWidthMm) + " mm (got " +
               Mm(o.mediaWidthMm) + " mm)";
    if ((o.weedBox || o.weedLines) && (!Finite(o.weedMarginMm) || o.weedMarginMm <= 0.0))
        return "the weeding margin must be more than 0 mm (got " + Mm(o.weedMarginMm) + " mm)";
    if (o.passes < 1 || o.passes > kMaxPasses)
        return "the number of passes must be 1 to " + std::to_string(kMaxPasses) + " (got " + std::to_string(o.passes) +
               ")";
    if (o.testCut) {
        if (!Finite(o.testCutAt.x) || !Finite(o.testCutAt.y) || o.testCutAt.x < 0.0 || o.testCutAt.y < 0.0)
            return "the test cut position must be 0 mm or more in both directions";
        // Only the test cut's position across the media is bounded, by its width. The position
        // along the media is only required to be 0 or more.
        if (o.testCutAt.x + kTestCutSizeMm > MediaWidthOf(o))
            return "a test cut at " + Mm(o.testCutAt.x) + " mm across does not fit on media " + Mm(MediaWidthOf(o)) +
                   " mm wide";
    }
    return {};
}

// This returns a reference into `job`. A die cutter with page paths gets those, otherwise the
// plain paths; later edits change the job in place.
std::vector<CutJobPath>& ConvertedPaths(CutJob& job, bool dieCutter) {
    return dieCutter && !job.pagePaths.empty() ? job.pagePaths : job.paths;
}

// A grid keeps its columns and only has its width checked. Otherwise as many copies go across as
// fit: for media 600, w 160 and g 10, floor(440/170) = 2, so 3 fit, and 7 copies give 3 columns by
// 3 rows. Offsets run row by row; height is not limited.
bool PlanCopies(const Box& job, const ProductionOptions& o, CopyLayout& layout, std::string& error,
                ProductionFailure* failure) {
    layout = CopyLayout{};
    const double w = job.Width(), h = job.Height(), g = o.gapMm, media = MediaWidthOf(o);
    if (w > media + kFitSlackMm) {
        error = "the job is " + Mm(w) + " mm wide, wider than the media (" + Mm(media) + " mm)";
        if (failure) *failure = {ProductionProblem::JobWiderThanMedia, {w, media}};
        return false;
    }
    int count = o.copies;
    if (o.columns > 0 && o.rows > 0) {
        layout.columns = o.columns;
        layout.rows = o.rows;
        count = o.columns * o.rows;
        const double need = o.columns * w + (o.columns - 1) * g;
        if (need > media + kFitSlackMm) {
            error = std::to_string(o.columns) + " columns of " + Mm(w) + " mm with " + Mm(g) + " mm gaps need " +
                    Mm(need) + " mm, more than the media width (" + Mm(media) + " mm)";
            if (failure) *failure = {ProductionProblem::GridWiderThanMedia, {static_cast<double>(o.columns), need, media}};
            return false;
        }
    } else {
        const double step = w + g;
        int fit = count;
        // A job of zero width with no gap has step 0, so all copies go in one row.
        if (step > 0.0) {
            const double more = std::floor((media - w + kFitSlackMm) / step);
            fit = more >= count ? count : 1 + static_cast<int>(more);
        }
        layout.columns = std::max(1, std::min(count, fit));
        layout.rows = (count + layout.columns - 1) / layout.columns;
    }
    for (int i = 0; i < count; ++i) {
        layout.offsets.push_back({(i % layout.columns) * (w + g), (i / layout.columns) * (h + g)});
    }
    layout.widthMm = layout.columns * w + (layout.columns - 1) * g;
    layout.heightMm = layout.rows * h + (layout.rows - 1) * g;
    return true;
}

// Copy 0 is the list unchanged, undrawn paths included. Each later copy adds only the drawn paths,
// shifted by its offset, copy after copy.
std::vector<CutJobPath> LayOutCopies(const std::vector<CutJobPath>& paths, const std::vector<Point2>& offsets) {
    std::vector<CutJobPath> out;
    for (std::size_t c = 0; c < offsets.size(); ++c) {
        for (const CutJobPath& p : paths) {
            if (c == 0) {
                out.push_back(p);
            } else if (Drawn(p)) {
                // A copy keeps its id, so the colour group of the original claims it.
                CutJobPath copy = p;
                copy.d = TranslatePathData(p.d, offsets[c].x, offsets[c].y);
                out.push_back(std::move(copy));
            }
        }
    }
    return out;
}

// The box is the bounds of all shapes grown by the margin. Lines go only through the interior gaps
// between blocked stretches, never before the first or after the last. They are numbered across
// both axes, vertical first.
std::vector<CutJobPath> WeedingPaths(const std::vector<std::vector<Polyline>>& shapes, double marginMm, bool box,
                                     bool lines) {
    std::vector<CutJobPath> out;
    const Box all = BoundsOfAll(shapes);
    if (all.Empty()) return out;
    const Box area = all.Grown(marginMm);
    if (lines) {
        // Every outline blocks the stretch of the axis it covers, widened by
        // the margin (and the flattening tolerance); a line through the middle
        // of a stretch nothing blocks stays farther than the margin from all.
        auto gapsAlong = [&](bool alongX) {
            std::vector<std::pair<double, double>> blocked;
            for (const auto& shape : shapes) {
                for (const Polyline& l : shape) {
                    const Box b = BoundsOf({l});
                    const double grow = marginMm + kGeometryToleranceMm;
                    blocked.emplace_back(alongX ? b.minX - grow : b.minY - grow, alongX ? b.maxX + grow : b.maxY + grow);
                }
            }
            // Sorted by start, the stretches are swept while keeping the farthest end reached. For
            // example, [0, 12] then [15, 30] leaves a gap, and a line goes at 13.5. Overlapping
            // stretches merge and add no line.
            std::sort(blocked.begin(), blocked.end());
            std::vector<double> middles;
            double reach = blocked.front().second;
            for (std::size_t i = 1; i < blocked.size(); ++i) {
                if (blocked[i].first > reach) middles.push_back((reach + blocked[i].first) / 2);
                reach = std::max(reach, blocked[i].second);
            }
            return middles;
        };
        int n = 0;
        for (double x : gapsAlong(true)) {
            out.push_back(NewPath(kWeedLineIdPrefix + std::to_string(++n),
                                  PathText({{x, area.minY}, {x, area.maxY}}, false)));
        }
        for (double y : gapsAlong(false)) {
            out.push_back(NewPath(kWeedLineIdPrefix + std::to_string(++n),
                                  PathText({{area.minX, y}, {area.maxX, y}}, false)));
        }
    }
    // The box last: the waste stays held together while the lines are cut.
    if (box) {
        out.push_back(NewPath(kWeedBoxId, PathText({{area.minX, area.minY},
                                                    {area.maxX, area.minY},
                                                    {area.maxX, area.maxY},
                                                    {area.minX, area.maxY}},
                                                   true)));
    }
    return out;
}

// Each drawn path is repeated right after itself, so A, B with 2 passes gives A, A, B, B. Undrawn
// paths appear once, and passes below 1 count as 1.
std::vector<CutJobPath> RepeatPasses(const std::vector<CutJobPath>& paths, int passes) {
    std::vector<CutJobPath> out;
    out.reserve(paths.size() * static_cast<std::size_t>(std::max(passes, 1)));
    for (const CutJobPath& p : paths) {
        out.push_back(p);
        if (!Drawn(p)) continue;
        for (int i = 1; i < passes; ++i) out.push_back(p);
    }
    return out;
}

// The triangle lies inside the square, with coordinates relative to `at`. It comes first in the
// list, so it is cut before the square.
std::vector<CutJobPath> TestCutPaths(Point2 at) {
    const double x = at.x, y = at.y, s = kTestCutSizeMm;
    // Inner shape first, as a knife test is weeded: the triangle must come
    // out clean and the square's waste lift in one piece.
    return {NewPath(std::string(kTestCutIdPrefix) + "triangle",
                    PathText({{x + 2, y + 8}, {x + 8, y + 8}, {x + 5, y + 2}}, true)),
            NewPath(std::string(kTestCutIdPrefix) + "square", PathText({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, true))};
}

// Only pen moves count. A pen-up ends the current run. A pen-down run starts from the last known
// pen position (or its own first pair when none is known), and then takes every pair. Runs of
// fewer than two points are dropped.
std::vector<Polyline> ReadPathText(std::string_view text) {
    std::vector<Polyline> out;
    Polyline run;
    Point2 at;
    bool have = false;
    auto finish = [&] {
        if (run.size() >= 2) out.push_back(std::move(run));
        run.clear();
    };
    CutterCommands commands(text);
    CutterCommand command;
    while (commands.Next(command)) {
        if (!command.IsPenMove()) continue;
        const bool down = command.kind == CutterCommandKind::PenDown;
        if (!down) finish();
        // Every coordinate pair of the command.
        CoordinatePairs pairs(command.arguments);
        Point2 p;
        while (pairs.Next(p.x, p.y)) {
            if (down) {
                if (run.empty()) run.push_back(have ? at : p);
                run.push_back(p);
            }
            at = p;
            have = true;
        }
    }
    finish();
    return out;
}

// The sub-path count and the total drawn length are converted from device units to millimetres.
PathTextSummary SummarizePathText(std::string_view text) {
    const std::vector<Polyline> subs = ReadPathText(text);
    return {subs.size(), LengthOf(subs) / kDeviceUnitsPerMm};
}

// The steps run in a fixed order: check the options, then the test cut (which replaces the job),
// then copies, weeding and cut-from or passes. Weeding is measured after copies so the box holds
// every copy. Passes come last, so weeding lines are repeated too.
ProductionJob ApplyProduction(const CutJob& job, const JobSettings& settings, const ProductionOptions& options) {
    ProductionJob out;
    out.job = job;
    out.settings = settings;
    if (!ProductionActive(options)) {
        out.ok = true;
        return out;
    }
    // A more specific problem already set, such as by PlanCopies or CutFrom, is kept; otherwise
    // the failure is marked Other.
    auto fail = [&](std::string error) {
        out.error = std::move(error);
        if (out.failure.problem == ProductionProblem::None) out.failure.problem = ProductionProblem::Other;
        return out;
    };
    if (std::string e = CheckProductionOptions(options); !e.empty()) return fail(std::move(e));
    // A job the conversion refuses anyway is left for it to report.
    if (!job.ok || job.unit != "mm") {
        out.ok = true;
        return out;
    }
    JobSettings& s = out.settings;
    if (options.testCut) {
        // The pattern alone, with the carrier and values the job would be cut
        // with; what the job itself is does not matter.
        out.job.isScanAndCut = false;
        out.job.mode.clear();
        out.job.paths = RepeatPasses(TestCutPaths(options.testCutAt), options.passes);
        out.job.pagePaths.clear();
        out.job.colors.clear();
        out.job.documentName = "test cut";
        out.job.pathCount = out.job.paths.size();
        s.colorRows.clear();
        // The pattern's smallest device point is placed at the chosen position, so the cutter's
        // own origin handling does not move it.
        if (!AnchorAt(out.job.paths, s, JobToDevice(options.testCutAt), out.error)) return fail(out.error);
        out.ok = true;
        return out;
    }
    if (job.isScanAndCut) {
        out.failure.problem = ProductionProblem::ScanAndCut;
        return fail("copies, passes, weeding and cutting from a chosen path are not available for scan-and-cut jobs");
    }
    std::vector<CutJobPath>& list = ConvertedPaths(out.job, s.dieCutter);

    // A job whose drawn paths have no extent is left without copies, and no error is given.
    if (options.copies > 1 || options.columns > 0) {
        const Box box = BoundsOfAll(Outlines(list));
        if (!box.Empty()) {
            CopyLayout layout;
            std::string error;
            if (!PlanCopies(box, options, layout, error, &out.failure)) return fail(std::move(error));
            std::size_t drawn = 0;
            for (const CutJobPath& p : list) drawn += Drawn(p) ? 1 : 0;
            // The count is multiplied in size_t, so a large grid of many paths is refused before
            // any copy is made.
            if (drawn * layout.offsets.size() > kMaxPathsAfterCopies) {
                return fail(std::to_string(layout.offsets.size()) + " copies of " + std::to_string(drawn) +
                            " paths are more than " + std::to_string(kMaxPathsAfterCopies) + " paths in one job");
            }
            list = LayOutCopies(list, layout.offsets);
        }
    }

    if (options.weedBox || options.weedLines) {
        const std::vector<std::vector<Polyline>> shapes = Outlines(list);
        const Box all = BoundsOfAll(shapes);
        const double media = MediaWidthOf(options);
        // Only the width is checked against the media, as the job's width plus a margin on each
        // side.
        if (!all.Empty() && all.Width() + 2 * options.weedMarginMm > media + kFitSlackMm) {
            out.failure = {ProductionProblem::WeedBoxWiderThanMedia, {all.Width() + 2 * options.weedMarginMm, media}};
            return fail("the weeding box, " + Mm(all.Width()) + " mm of job and " + Mm(options.weedMarginMm) +
                        " mm margins, is " + Mm(all.Width() + 2 * options.weedMarginMm) +
                        " mm wide, wider than the media (" + Mm(media) + " mm)");
        }
        std::vector<CutJobPath> weeding = WeedingPaths(shapes, options.weedMarginMm, options.weedBox, options.weedLines);
        // Cut by colour cuts only the paths a colour claims: weeding goes with
        // the last colour, after everything else.
        if (!s.colorRows.empty()) {
            for (const CutJobPath& p : weeding) {
                s.colorRows.back().paths.push_back(p.id);
                ++s.colorRows.back().pathCount;
            }
        }
        list.insert(list.end(), std::make_move_iterator(weeding.begin()), std::make_move_iterator(weeding.end()));
    }

    // CutFrom applies the passes itself after trimming the list; otherwise they are applied here.
    if (options.fromSubPath >= 0) {
        if (!CutFrom(out, options)) return fail(out.error);
    } else {
        list = RepeatPasses(list, options.passes);
    }
    out.job.pathCount = out.job.paths.size();
    out.ok = true;
    return out;
}

// Inactive options take the plain path. On failure, only the error and the scan-and-cut flag are
// filled in.
PreparedJob PrepareProductionJob(const CutJob& job, const JobSettings& settings, const ProductionOptions& options,
                                 PrepareMode mode) {
    if (!ProductionActive(options)) return PrepareJob(job, settings, mode);
    ProductionJob produced = ApplyProduction(job, settings, options);
    if (!produced.ok) {
        PreparedJob failed;
        failed.scanAndCut = job.isScanAndCut;
        failed.error = std::move(produced.error);
        return failed;
    }
    return PrepareJob(std::move(produced.job), produced.settings, mode);
}

PreparedJob PrepareProductionJob(CutJob&& job, const JobSettings& settings, const ProductionOptions& options,
                                 PrepareMode mode) {
    // Only the inactive case can move the job. Otherwise it is passed on as const, because
    // ApplyProduction copies it anyway.
    if (!ProductionActive(options)) return PrepareJob(std::move(job), settings, mode);
    return PrepareProductionJob(static_cast<const CutJob&>(job), settings, options, mode);
}

}  // namespace cut_core::production
