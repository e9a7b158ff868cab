// SPDX-License-Identifier: MIT
#include "core/leads/seam.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/geometry.h"
#include "core/leads/lead_shapes.h"

namespace vexplot {

namespace {

using Dir = StartDirectionPreference;

double dist(Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// True only for the four diagonal preferences; these turn on the corner-region filter and, with a
// sharp preference, the rounded-corner search.
bool is_corner(Dir d) {
    return d == Dir::TopLeft || d == Dir::TopRight || d == Dir::BottomLeft || d == Dir::BottomRight;
}

// Sort keys never hold a non-number: such coordinates sort last, which keeps
// the comparison a strict weak ordering.
double sort_value(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

// One candidate's sort keys, already passed through sort_value so that no key is NaN. `index` is
// the ring vertex and is what the sort hands back.
struct SortEntry {
    double primary;
    double secondary;
    double turn;
    std::size_t index;
};

// Lexicographic on primary, then secondary, then turn. `index` is never compared, so equal keys
// keep their input order only because every caller orders the entries stably.
bool entry_less(const SortEntry& a, const SortEntry& b) {
    if (a.primary != b.primary) return a.primary < b.primary;
    if (a.secondary != b.secondary) return a.secondary < b.secondary;
    return a.turn < b.turn;
}

// A smaller key means a more preferred vertex. Top ranks smaller y first, and Bottom negates y so
// larger y comes first. A diagonal uses the vertical key first and the horizontal one to break
// ties. For example, TopRight puts (3, 5) before (3, 2), since -5 < -2.
std::pair<double, double> direction_key(Point p, Dir d) {
    switch (d) {
        case Dir::Top: return {p.y, 0.0};
        case Dir::Bottom: return {-p.y, 0.0};
        case Dir::Left: return {p.x, 0.0};
        case Dir::Right: return {-p.x, 0.0};
        case Dir::TopLeft: return {p.y, p.x};
        case Dir::TopRight: return {p.y, -p.x};
        case Dir::BottomLeft: return {-p.y, p.x};
        case Dir::BottomRight: return {-p.y, -p.x};
    }
    // Reached only for a value outside the listed enumerators, which is then ranked as Top.
    return {p.y, 0.0};
}

// Stable sort by (direction key, weight x turn angle), of which the first
// `keep` candidates at most are kept.
void sort_candidates(std::vector<std::size_t>& cands, const std::vector<Point>& ring,
                     const std::vector<double>& angles, Dir d, double weight, std::size_t keep) {
    // The sign of `weight` sets the turn order: 1 ranks the flattest vertex first, and -1 ranks
    // the sharpest first.
    const auto entry = [&](std::size_t i) {
        const auto [k1, k2] = direction_key(ring[i], d);
        return SortEntry{sort_value(k1), sort_value(k2), sort_value(weight * angles[i]), i};
    };
    std::vector<SortEntry> entries;
    // Partial selection keeps a sorted buffer of at most `keep` entries. It runs only when fewer
    // than all candidates are wanted and `keep` is at most 32.
    if (keep < cands.size() && keep <= 32) {
        // The first few of a long list, as the stable order has them: a
        // candidate goes after every kept one it does not come before.
        // The ordering stage wants one seam of rings of millions of
        // vertices; sorting them all took twice their size.
        entries.reserve(keep + 1);
        for (std::size_t i : cands) {
            const SortEntry e = entry(i);
            // With the buffer full, an entry equal to the last kept one would come after it in
            // stable order, so it is dropped along with larger ones.
            if (entries.size() == keep && !entry_less(e, entries.back())) continue;
            // upper_bound places the entry after any equal ones, which matches where a stable sort
            // would put it.
            entries.insert(std::upper_bound(entries.begin(), entries.end(), e, entry_less), e);
            if (entries.size() > keep) entries.pop_back();
        }
        // Here the list shrinks to the kept entries. The full-sort branch below keeps every
        // candidate, and the caller cuts that list to length.
        cands.resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) cands[i] = entries[i].index;
        return;
    }
    entries.reserve(cands.size());
    for (std::size_t i : cands) entries.push_back(entry(i));
    // A stable order is unique, so the few candidates of a shape are put in
    // it by insertion, without the buffer stable_sort takes.
    if (entries.size() <= 32) {
        // The shift loop moves an entry only past strictly greater ones, so equal entries stay in
        // input order.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const SortEntry e = entries[i];
            std::size_t j = i;
            for (; j > 0 && entry_less(e, entries[j - 1]); --j) entries[j] = entries[j - 1];
            entries[j] = e;
        }
    } else {
        std::stable_sort(entries.begin(), entries.end(), entry_less);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) cands[i] = entries[i].index;
}

std::vector<double> turn_angles(const std::vector<Point>& ring) {
    std::vector<double> a(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) a[i] = turn_angle(ring, i);
    return a;
}

// Keeps the vertices on the preferred side of the median turn: at or above it when sharp, at or
// below it when flat. For example, angles {0.1, 0.5, 0.3, 0.9} have upper middle 0.5 and lower
// middle 0.3, so the median is 0.4. Flat keeps vertices 0 and 2.
std::vector<std::size_t> median_filter(const std::vector<double>& angles, bool sharp) {
    std::vector<std::size_t> out;
    if (angles.empty()) return out;
    const std::size_t n = angles.size();
    double median = 0.0;
    {
        // Only the middle values are needed, not the whole order: the upper
        // middle by selection, the lower one as the largest value below it.
        // The copy goes before the list is made: of a ring of millions of
        // vertices, each is as large as its angles.
        std::vector<double> sorted(n);
        // NaN becomes +infinity only in the copy, so nth_element sees a strict weak order. The
        // test below uses the raw angles, where a NaN fails both comparisons and is never kept.
        std::transform(angles.begin(), angles.end(), sorted.begin(), sort_value);
        const auto upper = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(sorted.begin(), upper, sorted.end());
        // After nth_element every element before `upper` is no greater than it, so the largest of
        // them is the lower middle. With n = 1, `upper` is the only element.
        median = n % 2 == 1 ? *upper : (*std::max_element(sorted.begin(), upper) + *upper) / 2.0;
    }
    const auto kept = [&](double a) { return sharp ? a >= median : a <= median; };
    out.reserve(static_cast<std::size_t>(std::count_if(angles.begin(), angles.end(), kept)));
    for (std::size_t i = 0; i < n; ++i) {
        if (kept(angles[i])) out.push_back(i);
    }
    // When no comparison held (for instance every angle is NaN), every vertex stays a candidate,
    // so no ring is left with an empty list.
    if (out.empty()) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = i;
    }
    return out;
}

struct Box {
    double x0, y0, x1, y1;
};

// Reads ring[0], so the ring must not be empty. Each caller checks this before calling.
Box bounding_box(const std::vector<Point>& ring) {
    Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const Point& p : ring) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

// The region spans 35% of the box's width and height from the named corner, with top meaning small
// y. For a box of 0..100 by 0..200, TopLeft accepts x ≤ 35 and y ≤ 70. Non-corner directions
// accept every point.
bool in_corner_region(Point p, const Box& b, Dir d) {
    const double w = b.x1 - b.x0;
    const double h = b.y1 - b.y0;
    switch (d) {
        case Dir::TopLeft: return p.x <= b.x0 + 0.35 * w && p.y <= b.y0 + 0.35 * h;
        case Dir::TopRight: return p.x >= b.x1 - 0.35 * w && p.y <= b.y0 + 0.35 * h;
        case Dir::BottomLeft: return p.x <= b.x0 + 0.35 * w && p.y >= b.y1 - 0.35 * h;
        case Dir::BottomRight: return p.x >= b.x1 - 0.35 * w && p.y >= b.y1 - 0.35 * h;
        default: return true;
    }
}

// Seam point halfway along a run of edges, and the edge it lies on.
std::pair<Point, std::size_t> seam_point_on_run(const std::vector<Point>& ring, const std::vector<std::size_t>& run) {
    // `run` lists edge indices in ring order, where edge e goes from ring[e] to ring[(e + 1) % n].
    // For edges of length 4 and 6, the target is 5 and falls on the second edge at t = (5 - 4) /
    // 6.
    const std::size_t n = ring.size();
    double total = 0.0;
    for (std::size_t e : run) total += dist(ring[e], ring[(e + 1) % n]);
    const double target = total / 2.0;

    const Point f0 = ring[run.front()];
    const Point f1 = ring[(run.front() + 1) % n];
    // This default is kept only if no edge reaches the target, as happens when lengths are not
    // numbers.
    Point p{(f0.x + f1.x) / 2.0, (f0.y + f1.y) / 2.0};
    double acc = 0.0;
    for (std::size_t e : run) {
        const Point a = ring[e];
        const Point b = ring[(e + 1) % n];
        const double len = dist(a, b);
        if (acc + len >= target) {
            // A zero-length edge yields its start point instead of dividing by zero.
            const double t = len < 1e-12 ? 0.0 : (target - acc) / len;
            p = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            break;
        }
        acc += len;
    }

    // The edge is found again by projection: the first edge in the run whose projection parameter
    // for p lies within 0..1, with a small slack. Distance from the edge's line is not tested, and
    // zero-length edges are skipped.
    std::size_t edge = run.front();
    for (std::size_t e : run) {
        const Point a = ring[e];
        const Point b = ring[(e + 1) % n];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        if (!(len2 > 0.0)) continue;
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
        if (t >= -1e-6 && t <= 1.000001) {
            edge = e;
            break;
        }
    }
    return {p, edge};
}

// Puts the seam point into the path after ring vertex `edge`, unless it
// already coincides with a vertex. Returns the seam vertex.
std::size_t insert_seam_point(CutPath& path, const std::vector<Point>& ring, std::size_t edge, Point p) {
    // A seam within 1e-6 of an existing vertex reuses that vertex, and the path is left unchanged.
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (dist(ring[i], p) <= 1e-6) return i;
    }
    // The path is rebuilt from `ring`, so `ring` must be ring_of(path.points) and `edge` must be
    // below its size. For a four-vertex ring and edge 2, the result is v0 v1 v2 p v3 and the call
    // returns 3. A repeated closing point is appended again.
    const bool repeated = repeats_first_point(path.points);
    std::vector<Point> pts;
    pts.reserve(ring.size() + 2);
    pts.insert(pts.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(edge) + 1);
    pts.push_back(p);
    pts.insert(pts.end(), ring.begin() + static_cast<std::ptrdiff_t>(edge) + 1, ring.end());
    if (repeated) pts.push_back(pts.front());
    path.points = std::move(pts);
    return edge + 1;
}

// The seam vertex first, then the sorted candidates other than it.
std::vector<std::size_t> seam_first(std::size_t seam, const std::vector<std::size_t>& sorted, std::size_t limit) {
    // The seam comes first and its duplicate among the sorted candidates is removed. A limit of 0
    // leaves the list empty.
    std::vector<std::size_t> out{seam};
    for (std::size_t i : sorted) {
        if (i != seam) out.push_back(i);
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

// Looks for the longest chain of edges lying on the extreme line in the preferred direction, such
// as the smallest y for Top. The chain must be at least lead_flat_edge_min_length long, and the
// seam goes at its middle. Returns nothing when that length is not positive or the ring has fewer
// than 3 vertices.
std::optional<SeamSelection> flat_run_seam(const CutPath& path, const std::vector<Point>& ring,
                                           const CutConfig& config, std::size_t limit) {
    const double min_len = config.lead_flat_edge_min_length;
    const std::size_t n = ring.size();
    if (!(min_len > 0.0) || n < 3) return std::nullopt;

    const Dir d = config.start_direction_preference;
    const bool use_y = d != Dir::Left && d != Dir::Right;
    // Diagonals are judged by y alone. Right and every Bottom variant look for the maximum; the
    // rest look for the minimum.
    const bool want_max = d == Dir::Bottom || d == Dir::BottomLeft || d == Dir::BottomRight || d == Dir::Right;
    auto coord = [&](std::size_t i) { return use_y ? ring[i].y : ring[i].x; };
    double lo = coord(0), hi = coord(0);
    for (std::size_t i = 1; i < n; ++i) {
        lo = std::min(lo, coord(i));
        hi = std::max(hi, coord(i));
    }
    const double extreme = want_max ? hi : lo;
    // The tolerance is 0.01% of the coordinate span but never below 0.05. A span of 1000 gives
    // 0.1, and a span of 100 gives 0.05.
    const double tol = std::max(0.0001 * (hi - lo), 0.05);
    auto on_line = [&](std::size_t i) { return std::abs(coord(i) - extreme) <= tol; };

    // No run is longer than all the edges on the line together, and on most
    // shapes they fall well short of the minimum: those are done without
    // building the runs. (The margin covers summing in another order.)
    double on_line_total = 0.0;
    for (std::size_t e = 0; e < n; ++e) {
        if (on_line(e) && on_line((e + 1) % n)) on_line_total += dist(ring[e], ring[(e + 1) % n]);
    }
    if (on_line_total * (1.0 + 1e-6) < min_len) return std::nullopt;

    std::vector<char> edge_on(n);
    // An edge lies on the line only when both of its endpoints do.
    for (std::size_t e = 0; e < n; ++e) edge_on[e] = on_line(e) && on_line((e + 1) % n);

    std::vector<std::vector<std::size_t>> runs;
    std::vector<std::size_t> cur;
    for (std::size_t e = 0; e < n; ++e) {
        if (edge_on[e]) {
            cur.push_back(e);
        } else if (!cur.empty()) {
            runs.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty()) runs.push_back(std::move(cur));
    // A chain that passes vertex 0 is split in two by the scan. Appending the first run after the
    // last one keeps its edges in ring order, n-1 and then 0.
    if (runs.size() >= 2 && edge_on[0] && edge_on[n - 1]) {
        std::vector<std::size_t> joined = std::move(runs.back());
        runs.pop_back();
        joined.insert(joined.end(), runs.front().begin(), runs.front().end());
        runs.front() = std::move(joined);
    }

    const std::vector<std::size_t>* best = nullptr;
    double best_len = 0.0;
    for (const auto& run : runs) {
        double len = 0.0;
        for (std::size_t e : run) len += dist(ring[e], ring[(e + 1) % n]);
        // Written negated so that a NaN length is skipped too. The strict comparison below lets
        // the earliest run win a tie.
        if (!(len >= min_len)) continue;
        if (best == nullptr || len > best_len) {
            best = &run;
            best_len = len;
        }
    }
    if (best == nullptr) return std::nullopt;

    const auto [p, edge] = seam_point_on_run(ring, *best);
    SeamSelection sel{path, {}};
    const std::size_t seam = insert_seam_point(sel.path, ring, edge, p);
    const std::vector<Point> new_ring = ring_of(sel.path.points);
    // Too few vertices remain to rank, so the seam is the only candidate.
    if (new_ring.size() < 3) {
        sel.candidates = {seam};
        return sel;
    }
    const std::vector<double> angles = turn_angles(new_ring);
    std::vector<std::size_t> cands = median_filter(angles, false);
    sort_candidates(cands, new_ring, angles, d, 1.0, limit + 1);  // the seam may be one of them
    sel.candidates = seam_first(seam, cands, limit);
    return sel;
}

// Runs only for a sharp preference toward a corner. It marks candidates that lie in the corner
// region with a turn between 0.02 and 1.2. Each chain of consecutive marked vertices then counts
// as one rounded corner, and the seam goes halfway along the longest chain.
std::optional<SeamSelection> rounded_corner_seam(const CutPath& path, const std::vector<Point>& ring,
                                                 const std::vector<double>& angles,
                                                 const std::vector<std::size_t>& candidates, Dir d,
                                                 std::size_t limit) {
    const std::size_t n = ring.size();
    const Box box = bounding_box(ring);
    std::vector<char> marked(n, 0);
    for (std::size_t i : candidates) {
        marked[i] = in_corner_region(ring[i], box, d) && angles[i] >= 0.02 && angles[i] <= 1.2;
    }

    std::vector<std::vector<std::size_t>> runs;  // vertex runs
    std::vector<std::size_t> cur;
    for (std::size_t i = 0; i < n; ++i) {
        if (marked[i]) {
            cur.push_back(i);
        } else if (!cur.empty()) {
            runs.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty()) runs.push_back(std::move(cur));
    // A run that wraps past vertex 0 is one run; joining the vertices keeps
    // the closing edge between them.
    if (runs.size() >= 2 && marked[0] && marked[n - 1]) {
        std::vector<std::size_t> joined = std::move(runs.back());
        runs.pop_back();
        joined.insert(joined.end(), runs.front().begin(), runs.front().end());
        runs.front() = std::move(joined);
    }

    std::vector<std::size_t> best_edges;
    double best_len = 0.0;
    bool have = false;
    for (const auto& run : runs) {
        // A single marked vertex has no edge along it and cannot form a chain.
        if (run.size() < 2) continue;
        std::vector<std::size_t> edges(run.begin(), run.end() - 1);
        // Only a chain holding every vertex ends next to its own first vertex, and that chain also
        // needs its closing edge.
        if ((run.back() + 1) % n == run.front()) edges.push_back(run.back());
        double len = 0.0;
        for (std::size_t e : edges) len += dist(ring[e], ring[(e + 1) % n]);
        // With >=, a later chain wins a tie in length.
        if (!have || len >= best_len) {
            best_edges = std::move(edges);
            best_len = len;
            have = true;
        }
    }
    // Also declines when the best chain has no real length, and the caller then falls back to the
    // general filter.
    if (!have || !(best_len >= 1e-6)) return std::nullopt;

    const auto [p, edge] = seam_point_on_run(ring, best_edges);
    SeamSelection sel{path, {}};
    const std::size_t seam = insert_seam_point(sel.path, ring, edge, p);
    const std::vector<Point> new_ring = ring_of(sel.path.points);
    const std::vector<double> new_angles = turn_angles(new_ring);
    // Candidates are recomputed on the ring that now holds the seam. They are the sharp half of
    // the turns that also lie inside the corner region of the new box.
    const std::vector<std::size_t> filtered = median_filter(new_angles, true);
    std::vector<std::size_t> cands;
    if (!new_ring.empty()) {
        const Box new_box = bounding_box(new_ring);
        for (std::size_t i : filtered) {
            if (in_corner_region(new_ring[i], new_box, d)) cands.push_back(i);
        }
    }
    sort_candidates(cands, new_ring, new_angles, d, -1.0, limit + 1);  // the seam may be one of them
    sel.candidates = seam_first(seam, cands, limit);
    return sel;
}

// Adds edge midpoints on shapes with no flat place (every vertex turns), so a
// seam can sit mid-edge instead of on a corner. Returns true when it did.
// `angles` are the turn angles of the ring's vertices.
bool enrich_with_midpoints(CutPath& path, const std::vector<Point>& ring, const std::vector<double>& angles,
                           const CutConfig& config) {
    const double curvature = config.lead_edge_midpoint_curvature;
    const double min_len = 2.0 * config.lead_in_length;
    if (!(curvature > 0.0) || !(min_len > 0.0) || ring.size() < 3) return false;
    for (const double angle : angles) {
        if (!(angle > curvature)) return false;
    }
    auto [pts, sources] = insert_edge_midpoints(ring, min_len);
    if (pts.size() == ring.size()) return false;
    if (repeats_first_point(path.points)) pts.push_back(pts.front());
    path.points = std::move(pts);
    return true;
}

}  // namespace

namespace {
// Declared early so that the public overloads below can delegate to it.
SeamSelection select_seam(const CutPath& path, CutPath* owned, const CutConfig& config,
                          std::optional<std::size_t> limit_override, SeamScratch* scratch);
}  // namespace

SeamSelection select_seam_candidates(const CutPath& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override) {
    return select_seam_candidates(path, config, limit_override, nullptr);
}

SeamSelection select_seam_candidates(CutPath&& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override) {
    // The same object is passed both as the path and as the one that may be moved from, which
    // avoids copying a long path.
    return select_seam(path, &path, config, limit_override, nullptr);
}

SeamSelection select_seam_candidates(const CutPath& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override, SeamScratch* scratch) {
    // With a caller's scratch the path is never taken over; it is copied into the scratch.
    return select_seam(path, nullptr, config, limit_override, scratch);
}

namespace {

// `owned`, when given, is `path` itself, which the selection may take over.
SeamSelection select_seam(const CutPath& path, CutPath* owned, const CutConfig& config,
                          std::optional<std::size_t> limit_override, SeamScratch* scratch) {
    // An override is used as given, even 0. The configured count is raised to at least 1.
    const std::size_t limit =
        limit_override ? *limit_override
                       : static_cast<std::size_t>(std::max<std::uint64_t>(config.lead_position_candidates, 1));
    const bool sharp = config.start_position_preference == StartPositionPreference::Sharp;
    const Dir d = config.start_direction_preference;

    SeamScratch local;
    // Without a caller's scratch a local one is used, and its contents are moved out below because
    // nothing reuses them.
    SeamScratch& w = scratch != nullptr ? *scratch : local;
    if (!w.ring_ready) {
        w.ring = ring_of(path.points);
        w.ring_ready = true;
    }
    if (!sharp) {
        // The flat-line search comes first and still sees the path as given, since nothing has
        // been moved out of it yet.
        if (auto flat = flat_run_seam(path, w.ring, config, limit)) return std::move(*flat);
    }

    // Everything up to the candidate filter is the same for every direction.
    SeamSelection sel{{}, {}};
    if (!w.shared_ready) {
        if (owned != nullptr) {
            // From this point only `w.path` holds the points when the path was handed over.
            w.path = std::move(*owned);  // `path` is not looked at from here on
        } else {
            w.path = path;
        }
        // A caller's scratch keeps its copy so that later calls for other directions find it. The
        // cached filter depends on `sharp` and the midpoint settings, which is why a scratch
        // serves one configuration only.
        w.shared_ring = scratch != nullptr ? w.ring : std::move(w.ring);
        // The angles serve both the test for midpoints and, when none are
        // added, the candidate filter.
        if (w.shared_ring.size() >= 3) w.angles = turn_angles(w.shared_ring);
        if (!sharp && enrich_with_midpoints(w.path, w.shared_ring, w.angles, config)) {
            w.shared_ring = ring_of(w.path.points);
            // Angles and ring must describe the same points, so both are rebuilt after midpoints
            // are added.
            w.angles = w.shared_ring.size() >= 3 ? turn_angles(w.shared_ring) : std::vector<double>();
        }
        if (w.shared_ring.size() >= 3) w.filtered = median_filter(w.angles, sharp);
        w.shared_ready = true;
    }
    sel.path = scratch != nullptr ? w.path : std::move(w.path);
    const std::vector<Point>& ring = w.shared_ring;

    const std::size_t n = ring.size();
    if (n < 3) {
        // Fewer than 3 vertices cannot be ranked, so the first one or two indices are returned as
        // they are. An empty ring yields no candidates.
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 2); ++i) sel.candidates.push_back(i);
        return sel;
    }

    const std::vector<double>& angles = w.angles;
    std::vector<std::size_t> cands = scratch != nullptr ? w.filtered : std::move(w.filtered);

    if (sharp && is_corner(d)) {
        // The rounded-corner search gets sel.path, which for a sharp preference is the original
        // path, since no midpoints were added.
        if (auto rounded = rounded_corner_seam(sel.path, ring, angles, cands, d, limit)) return std::move(*rounded);
    }

    if (is_corner(d)) {
        const Box box = bounding_box(ring);
        std::vector<std::size_t> inside;
        for (std::size_t i : cands) {
            if (in_corner_region(ring[i], box, d)) inside.push_back(i);
        }
        // When no filtered candidate lies in the corner region, the unfiltered list is kept
        // instead.
        if (!inside.empty()) cands = std::move(inside);
    }

    sort_candidates(cands, ring, angles, d, sharp ? -1.0 : 1.0, limit);
    // Needed when the full sort ran, which keeps every candidate.
    if (cands.size() > limit) cands.resize(limit);
    sel.candidates = std::move(cands);
    return sel;
}

}  // namespace

std::vector<std::size_t> shift_smooth_candidates(const CutPath& path, std::vector<std::size_t> candidates,
                                                 double seam_length, double seam_length_ratio) {
    return shift_smooth_ring_candidates(ring_of(path.points), std::move(candidates), seam_length, seam_length_ratio,
                                        nullptr);
}

std::vector<std::size_t> shift_smooth_ring_candidates(const std::vector<Point>& ring,
                                                      std::vector<std::size_t> candidates, double seam_length,
                                                      double seam_length_ratio, const std::vector<double>* angles) {
    // Nothing moves when the overlap length is not above 1e-9 or the ring is empty.
    const double v = seam_overlap_length(ring, seam_length, seam_length_ratio);
    const std::size_t n = ring.size();
    if (!(v > 1e-9) || n == 0) return candidates;
    const auto turn = [&](std::size_t i) { return angles != nullptr ? (*angles)[i] : turn_angle(ring, i); };
    for (std::size_t& m : candidates) {
        // Out-of-range indices are passed through unchanged.
        if (m >= n) continue;
        const std::size_t prev = (m + n - 1) % n;
        const std::size_t next = (m + 1) % n;
        // Only a vertex whose own turn and both neighbours' turns are below 0.08 counts as lying
        // on a smooth stretch.
        if (!(turn(m) < 0.08 && turn(prev) < 0.08 && turn(next) < 0.08)) continue;
        const double a = dist(ring[prev], ring[m]);
        const double b = dist(ring[m], ring[next]);
        // The candidate moves back when the adjacent edges differ by 20% or more of the longer
        // one, or when either is nearly zero. Lengths 1 and 1.5 differ by 0.33 and move it;
        // lengths 1 and 1.1 differ by 0.09 and do not.
        if (a <= 1e-6 || b <= 1e-6 || std::abs(a - b) / std::max(a, b) >= 0.2) m = prev;
    }
    return candidates;
}

void rotate_to_vertex_in_place(CutPath& path, std::size_t vertex) {
    std::vector<Point>& pts = path.points;
    const bool repeated = repeats_first_point(pts);
    // `n` excludes a repeated closing point, so the rotation works on distinct vertices only.
    const std::size_t n = repeated ? pts.size() - 1 : pts.size();
    if (vertex == 0 || vertex >= n) return;
    std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(vertex),
                pts.begin() + static_cast<std::ptrdiff_t>(n));
    // After the rotation the closing copy is set again to the new first point. For example, A B C
    // D A rotated to vertex 2 gives C D A B C.
    if (repeated) pts[n] = pts.front();
}

CutPath rotate_to_vertex(const CutPath& path, std::size_t vertex) {
    const std::size_t n = repeats_first_point(path.points) ? path.points.size() - 1 : path.points.size();
    if (vertex == 0 || vertex >= n) return path;
    // `out` starts default-constructed, so only the fields copied below carry over. Any new
    // CutPath field needs its own line here.
    CutPath out;
    out.swivel_ranges = path.swivel_ranges;
    out.fill_color = path.fill_color;
    out.speed = path.speed;
    out.containment_depth = path.containment_depth;
    out.is_nested = path.is_nested;
    out.ends_meet = path.ends_meet;
    out.reversible = path.reversible;
    out.has_fill_color = path.has_fill_color;
    out.closed = path.closed;
    const bool repeated = n < path.points.size();
    out.points.reserve(path.points.size());
    const auto first = path.points.begin();
    out.points.insert(out.points.end(), first + static_cast<std::ptrdiff_t>(vertex),
                      first + static_cast<std::ptrdiff_t>(n));
    out.points.insert(out.points.end(), first, first + static_cast<std::ptrdiff_t>(vertex));
    if (repeated) out.points.push_back(out.points.front());
    return out;
}

std::pair<Point, Point> estimate_lead_endpoints(const CutPath& path, const CutConfig& config) {
    // An empty path yields two default points. An open path, one with at most two points, or one
    // with neither lead length positive yields its own end points.
    if (path.points.empty()) return {Point{}, Point{}};
    if (!path.is_closed() || path.points.size() <= 2 ||
        (!(config.lead_in_length > 0.0) && !(config.lead_out_length > 0.0)))
        return {path.points.front(), path.points.back()};

    // A limit of 1 asks only for the best candidate, which is the one that would be used.
    SeamSelection sel = select_seam_candidates(path, config, std::size_t{1});
    const std::vector<std::size_t> cands =
        shift_smooth_candidates(sel.path, std::move(sel.candidates), config.lead_seam_length,
                                config.lead_seam_length_ratio);
    const int side = lead_side(sel.path);
    // An empty candidate list leaves the path unrotated.
    rotate_to_vertex_in_place(sel.path, cands.empty() ? 0 : cands.front());
    const std::vector<Point> ring = ring_of(sel.path.points);
    if (ring.empty()) return {path.points.front(), path.points.back()};

    // Only the far ends of the leads are needed, not their other points.
    const std::optional<Point> lead_in =
        lead_in_first_point(ring.front(), ring_start_direction(ring), config.lead_in_length, config.lead_in_type,
                            config.lead_in_radius, side);
    // The lead-out starts where the cut ends, after walking past the seam by the overlap length.
    const RingWalk walk =
        walk_ring(ring, seam_overlap_length(ring, config.lead_seam_length, config.lead_seam_length_ratio));
    const std::optional<Point> lead_out = lead_out_last_point(walk.end, walk.direction, config.lead_out_length,
                                                              config.lead_out_type, config.lead_out_radius, side);
    // When a lead yields no point, the seam point or the walk's end stands in for it.
    return {lead_in.value_or(ring.front()), lead_out.value_or(walk.end)};
}

}  // namespace vexplot
