// SPDX-License-Identifier: MIT
#include "core/order/path_optimizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/leads/seam.h"
#include "core/model/parallel.h"

namespace vexplot {
namespace {

constexpr double kCoincident = 1e-12;

double distance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Ordering of travel costs: a non-number sorts after every number, so a
// single bad coordinate can neither win a comparison nor make the choice
// depend on the order of evaluation; equal values (two non-numbers included)
// keep the earlier candidate.
bool shorter(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Vertices of the path's ring: its points without a repeated closing point.
std::size_t ring_size(const std::vector<Point>& pts) {
    std::size_t n = pts.size();
    if (n >= 2 && distance(pts.back(), pts.front()) <= kCoincident) --n;
    return n;
}

struct Box {
    bool valid = false;  // false for no points or any non-number coordinate
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box bounding_box(const std::vector<Point>& pts) {
    Box b;
    if (pts.empty()) return b;
    b.x0 = b.x1 = pts[0].x;
    b.y0 = b.y1 = pts[0].y;
    for (const Point& p : pts) {
        if (std::isnan(p.x) || std::isnan(p.y)) return Box{};
        b.x0 = std::min(b.x0, p.x);
        b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y);
    }
    b.valid = true;
    return b;
}

bool box_within(const Box& inner, const Box& outer) {
    return inner.valid && outer.valid && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// Even-odd rule with a ray towards +x over the first `count` points.
bool inside_ring(Point pt, const std::vector<Point>& ring, std::size_t count) {
    bool inside = false;
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        if ((pt.y < a.y) != (pt.y < b.y)) {
            const double x = (b.x - a.x) * (pt.y - a.y) / (b.y - a.y) + a.x;
            if (pt.x < x) inside = !inside;
        }
    }
    return inside;
}

Point entry_of(const CutPath& p) { return p.points.empty() ? Point{} : p.points.front(); }
Point exit_of(const CutPath& p) { return p.points.empty() ? Point{} : p.points.back(); }

PathVariant make_variant(CutPath path, const CutConfig& config) {
    const bool leads = config.use_lead_in_out && path.is_closed() && path.points.size() > 2 &&
                       (config.lead_in_length > 0 || config.lead_out_length > 0);
    if (leads) {
        const auto [entry, exit] = estimate_lead_endpoints(path, config);
        return {std::move(path), entry, exit};
    }
    const Point entry = entry_of(path);
    const Point exit = exit_of(path);
    return {std::move(path), entry, exit};
}

struct Nearest {
    std::size_t index = 0;
    double distance = 0.0;
};

// Nearest entry among the variants; earlier variant on equal distance.
Nearest nearest_variant(const std::vector<PathVariant>& variants, Point from) {
    Nearest best{0, std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const double d = distance(from, variants[v].entry);
        if (v == 0 || shorter(d, best.distance)) best = {v, d};
    }
    return best;
}

// --- containment -----------------------------------------------------------------

struct Containers {
    std::vector<Box> boxes;
    std::vector<std::size_t> rings;  // ring vertices; 0: cannot contain others
};

Containers prepare_containers(const PathList& paths) {
    const std::size_t n = paths.size();
    Containers c;
    c.boxes.resize(n);
    c.rings.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        c.boxes[i] = bounding_box(paths[i].points);
        if (paths[i].ends_meet && paths[i].points.size() > 2) {
            const std::size_t r = ring_size(paths[i].points);
            if (r >= 3) c.rings[i] = r;
        }
    }
    return c;
}

bool contains(const PathList& paths, const Containers& c, std::size_t y, std::size_t x) {
    return x != y && c.rings[y] != 0 && box_within(c.boxes[x], c.boxes[y]) &&
           inside_ring(paths[x].points.front(), paths[y].points, c.rings[y]);
}

// Containers filed by size: each sits on the finest level of a pyramid of
// square grids whose cells are at least as large as its box, in the few cells
// its box touches. The boxes that may hold a point are then one lookup per
// level, whatever the mix of large and small shapes. Cells live in an
// open-addressing table that points into one array of container indices.
class ContainerIndex {
public:
    explicit ContainerIndex(const Containers& c) {
        for (int level = 0; level <= kFinestLevel; ++level) scale_[level] = std::ldexp(1.0, level);
        const std::size_t n = c.boxes.size();
        bool any = false;
        double x1 = 0, y1 = 0;
        for (std::size_t y = 0; y < n; ++y) {
            if (c.rings[y] == 0 || !c.boxes[y].valid || !finite_box(c.boxes[y])) continue;
            const Box& b = c.boxes[y];
            if (!any) {
                x0_ = b.x0, y0_ = b.y0, x1 = b.x1, y1 = b.y1;
                any = true;
            }
            x0_ = std::min(x0_, b.x0), y0_ = std::min(y0_, b.y0);
            x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
        }
        span_ = any ? std::max(x1 - x0_, y1 - y0_) : 0.0;
        const bool grid = std::isfinite(span_) && span_ > 0.0;

        // (cell key, container) for every cell a container touches.
        std::vector<std::pair<std::uint64_t, std::size_t>> filed;
        for (std::size_t y = 0; y < n; ++y) {
            if (c.rings[y] == 0 || !c.boxes[y].valid) continue;
            const Box& b = c.boxes[y];
            if (!grid || !finite_box(b)) {
                always_.push_back(y);
                continue;
            }
            const double extent = std::max(b.x1 - b.x0, b.y1 - b.y0);
            int level = 0;
            while (level < kFinestLevel && extent * scale_[level + 1] <= span_) ++level;
            used_levels_ |= 1u << level;
            const std::uint64_t i0 = cell(b.x0, x0_, level), i1 = cell(b.x1, x0_, level);
            const std::uint64_t j0 = cell(b.y0, y0_, level), j1 = cell(b.y1, y0_, level);
            for (std::uint64_t i = i0; i <= i1; ++i)
                for (std::uint64_t j = j0; j <= j1; ++j) filed.push_back({key(level, i, j), y});
        }

        std::size_t capacity = 16;
        while (capacity < 2 * filed.size()) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, Slot{});
        for (const auto& f : filed) ++slot_for(f.first).count;
        std::size_t offset = 0;
        for (Slot& s : slots_) {
            s.begin = offset;
            offset += s.count;
            s.count = 0;
        }
        ids_.resize(filed.size());
        for (const auto& f : filed) {
            Slot& s = slot_for(f.first);
            ids_[s.begin + s.count++] = f.second;
        }
    }

    // Calls f(y) once for every container whose box may hold the point (a
    // superset of those that do; the caller tests each).
    template <class F>
    void for_each_candidate(Point p, F&& f) const {
        for (std::size_t y : always_) f(y);
        if (slots_.empty()) return;
        for (int level = 0; level <= kFinestLevel; ++level) {
            if (!(used_levels_ >> level & 1u)) continue;
            const std::uint64_t k = key(level, cell(p.x, x0_, level), cell(p.y, y0_, level));
            for (std::size_t h = hash(k);; h = (h + 1) & mask_) {
                const Slot& s = slots_[h];
                if (s.key == kNoKey) break;
                if (s.key != k) continue;
                for (std::size_t i = s.begin; i < s.begin + s.count; ++i) f(ids_[i]);
                break;
            }
        }
    }

private:
    static constexpr int kFinestLevel = 20;
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    struct Slot {
        std::uint64_t key = kNoKey;
        std::size_t begin = 0, count = 0;
    };

    static bool finite_box(const Box& b) {
        return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
    }
    // Monotonic in v, so a box's cell range covers the cell of every point inside it.
    std::uint64_t cell(double v, double origin, int level) const {
        const double last = scale_[level] - 1.0;
        double t = std::floor((v - origin) / span_ * scale_[level]);
        if (!(t >= 0.0)) t = 0.0;
        if (t > last) t = last;
        return static_cast<std::uint64_t>(t);
    }
    static std::uint64_t key(int level, std::uint64_t i, std::uint64_t j) {
        return (static_cast<std::uint64_t>(level) << 42) | (i << 21) | j;
    }
    std::size_t hash(std::uint64_t k) const {
        k ^= k >> 31;
        k *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(k >> 17) & mask_;
    }
    Slot& slot_for(std::uint64_t k) {
        for (std::size_t h = hash(k);; h = (h + 1) & mask_) {
            Slot& s = slots_[h];
            if (s.key == k) return s;
            if (s.key == kNoKey) {
                s.key = k;
                return s;
            }
        }
    }

    double scale_[kFinestLevel + 1] = {};
    double x0_ = 0, y0_ = 0, span_ = 0;
    std::uint32_t used_levels_ = 0;
    std::size_t mask_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::size_t> ids_;     // containers, grouped by cell
    std::vector<std::size_t> always_;  // boxes the grid cannot place
};

// --- greedy search -------------------------------------------------------------

void count_children(std::size_t n, const std::vector<std::vector<std::size_t>>& children,
                    std::vector<std::size_t>& waiting, std::vector<std::vector<std::size_t>>& parents) {
    waiting.assign(n, 0);
    parents.assign(n, {});
    for (std::size_t p = 0; p < n && p < children.size(); ++p)
        for (std::size_t c : children[p])
            if (c < n) {
                ++waiting[p];
                parents[c].push_back(p);
            }
}

// Within this bound every distance between two points is a finite number
// (no overflow in the squares), which the grid's stopping rule relies on.
constexpr double kGridLimit = 1e150;
bool bounded(Point p) { return std::abs(p.x) <= kGridLimit && std::abs(p.y) <= kGridLimit; }

struct Pick {
    double distance = std::numeric_limits<double>::quiet_NaN();
    std::size_t path = std::numeric_limits<std::size_t>::max();
    std::size_t variant = 0;
    bool found() const { return path != std::numeric_limits<std::size_t>::max(); }
};

// The plain search's order over (path, variant): nearer entry first, a
// non-number after every number, then the smaller path, then the earlier variant.
bool before(double d, std::size_t path, std::size_t variant, const Pick& best) {
    if (!best.found() || shorter(d, best.distance)) return true;
    if (shorter(best.distance, d)) return false;
    return path < best.path || (path == best.path && variant < best.variant);
}

// Uniform grid over the entry points of the paths that may be cut now. Each
// cell keeps its live entries at the front of its slot range, so adding and
// removing an entry is a swap.
class EntryGrid {
public:
    EntryGrid(const std::vector<Point>& points, const std::vector<char>& filed) : points_(points) {
        const std::size_t count = points.size();
        std::size_t filed_count = 0;
        bool any = false;
        double x1 = 0, y1 = 0;
        for (std::size_t e = 0; e < count; ++e) {
            if (!filed[e]) continue;
            ++filed_count;
            const Point p = points[e];
            if (!any) {
                x0_ = x1 = p.x, y0_ = y1 = p.y;
                any = true;
            }
            x0_ = std::min(x0_, p.x), y0_ = std::min(y0_, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // Cells follow the bulk of the entries: a few strays far away would
        // otherwise make every cell huge. Strays sit in the edge cells.
        const double magnitude = std::max({std::abs(x0_), std::abs(y0_), std::abs(x1), std::abs(y1)});
        if (filed_count >= 200) {
            std::vector<double> xs, ys;
            xs.reserve(filed_count);
            ys.reserve(filed_count);
            for (std::size_t e = 0; e < count; ++e)
                if (filed[e]) xs.push_back(points[e].x), ys.push_back(points[e].y);
            const std::size_t lo = filed_count / 100, hi = filed_count - 1 - filed_count / 100;
            const auto quantile = [](std::vector<double>& v, std::size_t k) {
                std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
                return v[k];
            };
            x0_ = quantile(xs, lo), x1 = quantile(xs, hi);
            y0_ = quantile(ys, lo), y1 = quantile(ys, hi);
        }
        const double w = x1 - x0_, h = y1 - y0_;
        const double target = std::max(1.0, static_cast<double>(filed_count) / 2.0);
        cell_ = std::max(w > 0 && h > 0 ? std::sqrt(w / target * h) : 0.0, std::max(w, h) / target);
        // Cells far below the coordinates' rounding would make the stopping rule meaningless.
        cell_ = std::max(cell_, magnitude * 1e-9);
        if (!(cell_ > 0.0)) cell_ = 1.0;
        for (;;) {
            const double cx = std::floor(w / cell_) + 1.0, cy = std::floor(h / cell_) + 1.0;
            if (cx * cy <= 4.0 * target + 16.0) {
                nx_ = static_cast<std::int64_t>(cx);
                ny_ = static_cast<std::int64_t>(cy);
                break;
            }
            cell_ *= 2.0;
        }
        const auto cells = static_cast<std::size_t>(nx_ * ny_);
        start_.assign(cells + 1, 0);
        live_.assign(cells, 0);
        row_live_.assign(static_cast<std::size_t>(ny_), 0);
        col_live_.assign(static_cast<std::size_t>(nx_), 0);
        cell_of_.assign(count, 0);
        slot_of_.assign(count, 0);
        for (std::size_t e = 0; e < count; ++e)
            if (filed[e]) {
                cell_of_[e] = cell_index(points[e]);
                ++start_[cell_of_[e] + 1];
            }
        for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
        slots_.assign(filed_count, 0);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t e = 0; e < count; ++e)
            if (filed[e]) {
                slot_of_[e] = fill[cell_of_[e]]++;
                slots_[slot_of_[e]] = e;
            }
    }

    void activate(std::size_t e) {
        const std::size_t c = cell_of_[e];
        move_to(e, start_[c] + live_[c]);
        ++live_[c];
        count_live(c, +1);
    }
    void deactivate(std::size_t e) {
        const std::size_t c = cell_of_[e];
        --live_[c];
        move_to(e, start_[c] + live_[c]);
        count_live(c, -1);
    }

    // Offers every live entry that could be nearest to `from` to visit(e,
    // distance), which returns the best distance so far. Rings of cells are
    // searched outwards until the next ring lies wholly beyond that distance;
    // a ring at exactly that distance is still searched for its ties.
    template <class Visit>
    void nearest(Point from, Visit&& visit) const {
        if (live_total_ == 0) return;
        const std::int64_t pi = axis_index(from.x, x0_, nx_), pj = axis_index(from.y, y0_, ny_);
        const std::int64_t X = nx_ - 1, Y = ny_ - 1;
        const std::int64_t far = std::max({pi, X - pi, pj, Y - pj});
        double best = std::numeric_limits<double>::quiet_NaN();
        const auto scan = [&](std::int64_t i, std::int64_t j) {
            const std::size_t c = static_cast<std::size_t>(j * nx_ + i);
            for (std::size_t k = start_[c], end = start_[c] + live_[c]; k < end; ++k) {
                const std::size_t e = slots_[k];
                best = visit(e, distance(from, points_[e]));
            }
        };
        for (std::int64_t r = 0; r <= far; ++r) {
            if (r >= 2) {
                // Entries r or more cells away lie more than r - 1 cells away; the
                // margin covers the rounding of cell indices and distances.
                const double bound = (static_cast<double>(r) - 1.01) * cell_ * (1.0 - 1e-12);
                if (best < bound) break;
            }
            if (r == 0) {
                scan(pi, pj);
                continue;
            }
            const std::int64_t ilo = std::max<std::int64_t>(pi - r, 0), ihi = std::min(pi + r, X);
            for (const std::int64_t j : {pj - r, pj + r})
                if (j >= 0 && j <= Y && row_live_[static_cast<std::size_t>(j)] != 0)
                    for (std::int64_t i = ilo; i <= ihi; ++i) scan(i, j);
            const std::int64_t jlo = std::max<std::int64_t>(pj - r + 1, 0), jhi = std::min(pj + r - 1, Y);
            for (const std::int64_t i : {pi - r, pi + r})
                if (i >= 0 && i <= X && col_live_[static_cast<std::size_t>(i)] != 0)
                    for (std::int64_t j = jlo; j <= jhi; ++j) scan(i, j);
        }
    }

private:
    // Cell column (or row) of a coordinate, clamped into the grid. Clamping
    // never makes two indices further apart, so the ring bound still holds
    // for strays and for positions outside the grid.
    std::int64_t axis_index(double v, double origin, std::int64_t cells) const {
        double t = std::floor((v - origin) / cell_);
        if (!(t >= 0.0)) t = 0.0;
        if (t > static_cast<double>(cells - 1)) t = static_cast<double>(cells - 1);
        return static_cast<std::int64_t>(t);
    }
    std::size_t cell_index(Point p) const {
        return static_cast<std::size_t>(axis_index(p.y, y0_, ny_) * nx_ + axis_index(p.x, x0_, nx_));
    }
    void move_to(std::size_t e, std::size_t slot) {
        const std::size_t other = slots_[slot];
        std::swap(slots_[slot], slots_[slot_of_[e]]);
        slot_of_[other] = slot_of_[e];
        slot_of_[e] = slot;
    }
    void count_live(std::size_t c, int delta) {
        const auto row = c / static_cast<std::size_t>(nx_), col = c % static_cast<std::size_t>(nx_);
        row_live_[row] += delta;
        col_live_[col] += delta;
        live_total_ += delta;
    }

    const std::vector<Point>& points_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    std::int64_t nx_ = 1, ny_ = 1;
    std::vector<std::size_t> start_, live_, slots_, cell_of_, slot_of_;
    std::vector<std::ptrdiff_t> row_live_, col_live_;
    std::ptrdiff_t live_total_ = 0;
};

}  // namespace

namespace {
constexpr std::size_t kThreadedContainmentFrom = 2048;
}  // namespace

Containment compute_containment(const PathList& paths, const Threading& threading) {
    const std::size_t n = paths.size();
    Containment out;
    out.depth.assign(n, 0);
    out.children.assign(n, {});

    const Containers c = prepare_containers(paths);
    const ContainerIndex index(c);
    // A container's box holds the whole box of what it contains, so also its
    // lower corner: the containers filed at that corner are the only candidates.
    const auto corner = [&](std::size_t x) { return Point{c.boxes[x].x0, c.boxes[x].y0}; };
    // Each depth is counted on its own, so large jobs count on two threads.
    for_blocks(
        n, kThreadedContainmentFrom, threading, [] { return 0; },
        [&](std::size_t from, std::size_t to, int) {
            for (std::size_t x = from; x < to; ++x) {
                if (!c.boxes[x].valid) continue;
                index.for_each_candidate(corner(x), [&](std::size_t y) {
                    if (contains(paths, c, y, x)) ++out.depth[x];
                });
            }
        });
    // x ascends, so every child list ascends as in the plain version.
    for (std::size_t x = 0; x < n; ++x) {
        if (out.depth[x] == 0) continue;
        index.for_each_candidate(corner(x), [&](std::size_t y) {
            if (out.depth[x] == out.depth[y] + 1 && contains(paths, c, y, x)) out.children[y].push_back(x);
        });
    }
    return out;
}

std::vector<PathVariant> path_variants(const CutPath& path, const CutConfig& config) {
    return path_variants(CutPath(path), config);
}

std::vector<PathVariant> path_variants(CutPath&& path, const CutConfig& config) {
    std::vector<PathVariant> out;
    if (path.is_closed() && ring_size(path.points) > 2) {
        SeamSelection sel = select_seam_candidates(std::move(path), config, std::size_t{1});
        // The rotation keeps a repeated closing point repeated itself.
        if (!sel.candidates.empty()) rotate_to_vertex_in_place(sel.path, sel.candidates[0]);
        out.push_back(make_variant(std::move(sel.path), config));
    } else if (!path.is_closed() && path.reversible && path.points.size() >= 2) {
        out.reserve(2);
        CutPath reversed = path;
        std::reverse(reversed.points.begin(), reversed.points.end());
        reversed.reversible = true;
        out.push_back(make_variant(std::move(path), config));
        out.push_back(make_variant(std::move(reversed), config));
    } else {
        out.push_back(make_variant(std::move(path), config));
    }
    return out;
}

BestVariant best_variant_from(const CutPath& path, Point position, const CutConfig& config) {
    std::vector<PathVariant> variants = path_variants(path, config);
    const Nearest best = nearest_variant(variants, position);
    return {best.index, std::move(variants[best.index]), best.distance};
}

std::optional<std::vector<RouteStep>> exact_route(const std::vector<std::vector<PathVariant>>& variants,
                                                  const std::vector<std::vector<std::size_t>>& children,
                                                  Point start) {
    const std::size_t n = variants.size();
    if (n > kExactOrderMaxPaths) return std::nullopt;
    if (n == 0) return std::vector<RouteStep>{};
    // The state keeps the variant in one byte.
    for (const auto& v : variants)
        if (v.empty() || v.size() > 255) return std::nullopt;

    std::vector<std::uint32_t> child_mask(n, 0);
    for (std::size_t p = 0; p < n && p < children.size(); ++p)
        for (std::size_t c : children[p])
            if (c < n) child_mask[p] |= std::uint32_t{1} << c;

    // Every distance the programme needs, computed once: from the start and
    // from each variant's exit to the nearest entry of every path.
    std::vector<Nearest> from_start(n);
    for (std::size_t p = 0; p < n; ++p) from_start[p] = nearest_variant(variants[p], start);
    // hop[(first_hop[q] + vq) * n + p]: from the exit of variant vq of q to path p.
    std::vector<std::size_t> first_hop(n + 1, 0);
    for (std::size_t q = 0; q < n; ++q) first_hop[q + 1] = first_hop[q] + variants[q].size();
    std::vector<Nearest> hop(first_hop[n] * n);
    for (std::size_t q = 0; q < n; ++q)
        for (std::size_t vq = 0; vq < variants[q].size(); ++vq)
            for (std::size_t p = 0; p < n; ++p)
                hop[(first_hop[q] + vq) * n + p] = nearest_variant(variants[p], variants[q][vq].exit);

    const std::uint32_t full = (std::uint32_t{1} << n) - 1;
    const std::size_t masks = std::size_t{full} + 1;
    // A set is usable when it holds the children of each of its paths.
    std::vector<char> usable(masks, 0);
    for (std::uint32_t mask = 1; mask <= full; ++mask) {
        bool ok = true;
        for (std::size_t p = 0; p < n && ok; ++p)
            if ((mask >> p & 1u) && (child_mask[p] & ~mask)) ok = false;
        usable[mask] = ok;
    }

    struct State {
        double cost = 0.0;
        std::int8_t pred = -1;
        std::uint8_t variant = 0;
        bool exists = false;
    };
    std::vector<State> states(masks * n);
    const auto at = [&](std::uint32_t mask, std::size_t p) -> State& { return states[std::size_t{mask} * n + p]; };

    // Masks ascend numerically, so every set without one of its paths is done first.
    for (std::uint32_t mask = 1; mask <= full; ++mask) {
        if (!usable[mask]) continue;
        for (std::size_t p = 0; p < n; ++p) {
            if (!(mask >> p & 1u)) continue;
            const std::uint32_t prev = mask & ~(std::uint32_t{1} << p);
            if (child_mask[p] & ~prev) continue;
            State& s = at(mask, p);
            if (prev == 0) {
                s = {from_start[p].distance, -1, static_cast<std::uint8_t>(from_start[p].index), true};
                continue;
            }
            if (!usable[prev]) continue;
            for (std::uint32_t rest = prev; rest != 0; rest &= rest - 1) {
                const auto q = static_cast<std::size_t>(std::countr_zero(rest));  // ascending
                const State& before = at(prev, q);
                if (!before.exists) continue;
                const Nearest& h = hop[(first_hop[q] + before.variant) * n + p];
                const double cost = before.cost + h.distance;
                if (!s.exists || shorter(cost, s.cost))
                    s = {cost, static_cast<std::int8_t>(q), static_cast<std::uint8_t>(h.index), true};
            }
        }
    }

    std::size_t last = n;
    for (std::size_t j = 0; j < n; ++j) {
        const State& s = at(full, j);
        if (s.exists && (last == n || shorter(s.cost, at(full, last).cost))) last = j;
    }
    if (last == n) return std::nullopt;

    std::vector<RouteStep> route;
    route.reserve(n);
    std::uint32_t mask = full;
    std::size_t p = last;
    while (mask != 0) {
        const State& s = at(mask, p);
        route.push_back({p, s.variant});
        mask &= ~(std::uint32_t{1} << p);
        if (s.pred < 0) break;
        p = static_cast<std::size_t>(s.pred);
    }
    std::reverse(route.begin(), route.end());
    return route;
}

std::vector<RouteStep> greedy_route(const std::vector<std::vector<PathVariant>>& variants,
                                    const std::vector<std::vector<std::size_t>>& children, Point start) {
    const std::size_t n = variants.size();
    std::vector<std::size_t> waiting;  // children not cut yet
    std::vector<std::vector<std::size_t>> parents;
    count_children(n, children, waiting, parents);

    // One entry per variant; path p owns entries first_entry[p] .. first_entry[p + 1] - 1.
    std::vector<std::size_t> first_entry(n + 1, 0);
    for (std::size_t p = 0; p < n; ++p) first_entry[p + 1] = first_entry[p] + variants[p].size();
    const std::size_t entries = first_entry[n];
    std::vector<Point> entry_point(entries);
    std::vector<std::size_t> entry_path(entries);
    std::vector<char> filed(entries, 0);
    std::vector<std::size_t> odd;  // entries the grid cannot hold, looked at every step
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t v = 0; v < variants[p].size(); ++v) {
            const std::size_t e = first_entry[p] + v;
            entry_point[e] = variants[p][v].entry;
            entry_path[e] = p;
            filed[e] = bounded(entry_point[e]);
            if (!filed[e]) odd.push_back(e);
        }
    EntryGrid grid(entry_point, filed);
    std::vector<char> active(entries, 0);
    const auto set_active = [&](std::size_t p, bool on) {
        for (std::size_t e = first_entry[p]; e < first_entry[p + 1]; ++e) {
            if (active[e] == static_cast<char>(on)) continue;
            active[e] = on;
            if (filed[e]) on ? grid.activate(e) : grid.deactivate(e);
        }
    };

    std::vector<char> done(n, 0);
    for (std::size_t p = 0; p < n; ++p)
        if (waiting[p] == 0) set_active(p, true);
    std::vector<RouteStep> route;
    route.reserve(n);
    Point position = start;
    for (std::size_t step = 0; step < n; ++step) {
        Pick best;
        if (bounded(position)) {
            grid.nearest(position, [&](std::size_t e, double d) {
                const std::size_t p = entry_path[e];
                if (before(d, p, e - first_entry[p], best)) best = {d, p, e - first_entry[p]};
                return best.distance;
            });
            for (std::size_t e : odd) {
                if (!active[e]) continue;
                const std::size_t p = entry_path[e];
                const double d = distance(position, entry_point[e]);
                if (before(d, p, e - first_entry[p], best)) best = {d, p, e - first_entry[p]};
            }
        } else {
            // Every distance from here is a non-number or infinite: the plain
            // scan settles it (it happens once per such exit at most).
            for (std::size_t i = 0; i < n; ++i) {
                if (done[i] || waiting[i] != 0 || variants[i].empty()) continue;
                const Nearest nv = nearest_variant(variants[i], position);
                if (!best.found() || shorter(nv.distance, best.distance)) best = {nv.distance, i, nv.index};
            }
        }
        std::size_t chosen = best.path;
        std::size_t variant = best.variant;
        if (!best.found()) {
            // Children lists that form a cycle: the lowest remaining path, as the plain search does.
            chosen = n;
            for (std::size_t i = 0; i < n && chosen == n; ++i)
                if (!done[i] && !variants[i].empty()) chosen = i;
            if (chosen == n) break;
            variant = nearest_variant(variants[chosen], position).index;
        }
        route.push_back({chosen, variant});
        position = variants[chosen][variant].exit;
        done[chosen] = 1;
        set_active(chosen, false);
        for (std::size_t parent : parents[chosen])
            if (--waiting[parent] == 0 && !done[parent]) set_active(parent, true);
    }
    return route;
}

double route_travel(const std::vector<std::vector<PathVariant>>& variants, const std::vector<RouteStep>& route,
                    Point start) {
    double total = 0.0;
    Point position = start;
    for (const RouteStep& s : route) {
        const PathVariant& v = variants[s.path][s.variant];
        total += distance(position, v.entry);
        position = v.exit;
    }
    return total;
}

namespace {

constexpr std::size_t kThreadedVariantsFrom = 1024;

}  // namespace

PathList order_paths(PathList paths, std::optional<Point> start, const CutConfig& config,
                     const Threading& threading) {
    if (paths.empty()) return paths;

    const Containment containment = compute_containment(paths, threading);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i].containment_depth = containment.depth[i];
        paths[i].is_nested = containment.depth[i] > 0;
    }
    if (!config.optimize_path_order) return paths;

    const Point origin = start.value_or(Point{0.0, 0.0});
    const std::size_t n = paths.size();
    std::vector<std::vector<PathVariant>> variants(n);
    // Each path's variants depend on that path alone (seam choice and lead
    // end estimates are the costly part with leads), so large jobs make them
    // on two threads.
    for_blocks(
        n, kThreadedVariantsFrom, threading, [] { return 0; },
        [&](std::size_t from, std::size_t to, int) {
            for (std::size_t i = from; i < to; ++i) {
                // The variants hold everything from here on.
                variants[i] = path_variants(std::move(paths[i]), config);
                paths[i] = CutPath{};
            }
        });

    std::vector<RouteStep> route;
    if (n == 1) {
        route.push_back({0, nearest_variant(variants[0], origin).index});
    } else if (n <= kExactOrderMaxPaths) {
        std::optional<std::vector<RouteStep>> exact = exact_route(variants, containment.children, origin);
        if (exact) route = std::move(*exact);
    }
    if (route.empty() && n > 1) route = greedy_route(variants, containment.children, origin);

    PathList out;
    out.reserve(route.size());
    for (const RouteStep& s : route) out.push_back(std::move(variants[s.path][s.variant].path));
    return out;
}

}  // namespace vexplot
