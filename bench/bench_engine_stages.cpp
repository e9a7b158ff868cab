// SPDX-License-Identifier: MIT
// Engine stages on generated inputs: containment, greedy ordering (grid and
// plain), the whole ordering stage and curve flattening.
//
// The plain all-pairs versions at 55,000 shapes take seconds each and run one
// iteration; filter them out with --benchmark_filter=-Plain for a quick run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "core/model/config.h"
#include "core/geometry/path_flattener.h"
#include "core/order/path_optimizer.h"
#include "reference/order_plain.h"
#include "core/svg/svg_intake.h"

namespace vexplot {
namespace {

constexpr double kPi = 3.141592653589793;

// The polygon has sides + 1 points because k % sides turns the last k back into 0, which repeats
// the first point; that is why ends_meet is set. Example: sides 4, turn 0 gives angles 0, π/2, π,
// 3π/2, 0.
CutPath ring(Point c, double r, int sides, double turn) {
    CutPath p;
    for (int k = 0; k <= sides; ++k) {
        const double a = turn + 2 * kPi * (k % sides) / sides;
        p.points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

// The stress sheet as flattened paths: small polygons, circles and strokes
// on a jittered 6 mm grid, a tenth of them with a ring inside, shuffled.
PathList stress_sheet(std::size_t count, std::uint32_t seed = 20261213) {
    // A fixed seed builds the same sheet on every run, so timings from different runs compare.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Example: count 5500 gives 550 rings and 4950 sites, so cols = ceil(sqrt(4950)) = 71. Each of
    // the first 550 sites adds one inner ring, so the list holds exactly `count` paths.
    const std::size_t rings = count / 10, sites = count - rings;
    const auto cols = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(sites))));
    PathList out;
    out.reserve(count);
    for (std::size_t s = 0; s < sites; ++s) {
        // A 6 mm pitch, a 5 mm margin and +3 put each centre mid-cell with up to ±0.4 mm jitter. A
        // radius of at most 2.4 keeps neighbouring shapes apart, since centres are at least 5.2 mm
        // apart.
        const Point c{5 + 6.0 * static_cast<double>(s % cols) + 3 + (u(rng) - 0.5) * 0.8,
                      5 + 6.0 * static_cast<double>(s / cols) + 3 + (u(rng) - 0.5) * 0.8};
        const double r = 1.6 + 0.8 * u(rng);
        // u < 1 keeps kind in 0..3. Kind 0 gives 24 sides, 1 gives a square, and 2 and 3 give 3 to
        // 8 sides. About 30% of kind 3 becomes an open two-point stroke instead.
        const int kind = static_cast<int>(u(rng) * 4);
        if (kind == 3 && u(rng) < 0.3) {
            CutPath stroke;
            stroke.points = {{c.x - r, c.y + r}, {c.x + r, c.y + r}};
            out.push_back(std::move(stroke));
        } else {
            const int sides = kind == 0 ? 24 : kind == 1 ? 4 : 3 + static_cast<int>(u(rng) * 6);
            out.push_back(ring(c, r, sides, u(rng)));
        }
        // The inner ring shares the centre at 0.35 of the radius, so containment puts it one level
        // deep.
        if (s < rings) out.push_back(ring(c, r * 0.35, 24, 0.0));
    }
    // The shuffle spreads list order across the sheet and separates each inner ring from its outer
    // shape, so neither ordering nor containment gets neighbours for free.
    for (std::size_t i = out.size(); i > 1; --i)
        std::swap(out[i - 1], out[std::uniform_int_distribution<std::size_t>(0, i - 1)(rng)]);
    return out;
}

// Ordering inputs built once per size outside any timed loop: the paths, their containment result
// and each path's variants.
struct Prepared {
    PathList paths;
    Containment containment;
    std::vector<std::vector<PathVariant>> variants;
};

// Each count is built on its first request and reused after that, so the costly setup never lands
// inside a measurement.
const Prepared& prepared(std::size_t count) {
    static std::vector<std::pair<std::size_t, Prepared>> cache;
    for (const auto& [n, p] : cache)
        if (n == count) return p;
    Prepared p;
    p.paths = stress_sheet(count);
    p.containment = compute_containment(p.paths);
    const CutConfig cfg;
    for (std::size_t i = 0; i < p.paths.size(); ++i) {
        // The copy takes its depth and nested flag from the containment result before its variants
        // are made; p.paths itself stays as generated for BM_OrderPaths.
        CutPath path = p.paths[i];
        path.containment_depth = p.containment.depth[i];
        path.is_nested = path.containment_depth > 0;
        p.variants.push_back(path_variants(path, cfg));
    }
    cache.emplace_back(count, std::move(p));
    return cache.back().second;
}

void BM_Containment(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(compute_containment(p.paths));
    // Items are shapes, so the report shows shapes per second for each size.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_ContainmentPlain(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(compute_containment_plain(p.paths));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_GreedyRoute(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(greedy_route(p.variants, p.containment.children, {0, 0}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_GreedyRoutePlain(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(greedy_route_plain(p.variants, p.containment.children, {0, 0}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The whole stage: containment, seam choice for every closed path, the route.
void BM_OrderPaths(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    const CutConfig cfg;
    for (auto _ : state) {
        // The copy is made with timing paused because order_paths consumes its list; only the
        // ordering itself is measured.
        state.PauseTiming();
        PathList copy = p.paths;
        state.ResumeTiming();
        benchmark::DoNotOptimize(order_paths(std::move(copy), std::nullopt, cfg));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Containment)->Arg(5500)->Arg(55000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainmentPlain)->Arg(5500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainmentPlain)->Arg(55000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyRoute)->Arg(5500)->Arg(55000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyRoutePlain)->Arg(5500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyRoutePlain)->Arg(55000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderPaths)->Arg(5500)->Arg(55000)->Unit(benchmark::kMillisecond);

// One closed curve of many cubic segments, a wavy circle as in the huge workload.
SvgIntake huge_curve(std::size_t segments) {
    SvgIntake in;
    in.mm_per_unit = 1.0;
    SvgSubpath sub;
    sub.closed = true;
    const auto at = [&](double t) {
        // The radius of 400 has a small fast ripple and a slower one; the centre at 550 keeps
        // every point positive, since 550 - 400 × 1.07 = 122.
        const double r = 400.0 * (1 + 0.02 * std::sin(997 * t) + 0.05 * std::sin(7 * t));
        return Point{550 + r * std::cos(t), 550 + r * std::sin(t)};
    };
    const double step = 2 * kPi / static_cast<double>(segments);
    sub.segments.reserve(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const double t = static_cast<double>(i) * step;
        // The last segment ends at at(0) rather than at(2π), so the subpath closes on its exact
        // start point with no rounding gap.
        sub.segments.push_back(Segment::cubic(at(t), at(t + step / 3), at(t + 2 * step / 3),
                                              i + 1 == segments ? at(0) : at(t + step)));
    }
    in.subpaths.push_back(std::move(sub));
    return in;
}

// Glyph-like outlines: closed loops of a dozen large cubic segments each.
SvgIntake glyphs(std::size_t count) {
    SvgIntake in;
    in.mm_per_unit = 1.0;
    for (std::size_t g = 0; g < count; ++g) {
        // Fifty glyphs per row on a 24 mm by 30 mm pitch.
        const Point c{24.0 * static_cast<double>(g % 50), 30.0 * static_cast<double>(g / 50)};
        SvgSubpath sub;
        sub.closed = true;
        const auto at = [&](double t) {
            // The phase shifts with g, so no two neighbouring glyphs have the same outline.
            const double r = 10.0 * (1 + 0.2 * std::sin(3 * t + static_cast<double>(g)));
            return Point{c.x + r * std::cos(t), c.y + r * std::sin(t)};
        };
        for (int k = 0; k < 12; ++k) {
            const double t = 2 * kPi * k / 12, s = 2 * kPi / 12;
            sub.segments.push_back(Segment::cubic(at(t), at(t + s / 3), at(t + 2 * s / 3), k == 11 ? at(0) : at(t + s)));
        }
        in.subpaths.push_back(std::move(sub));
    }
    return in;
}

void BM_FlattenHugeCurve(benchmark::State& state) {
    // The curve is built once outside the loop; only flatten_paths with the default configuration
    // is timed.
    const SvgIntake in = huge_curve(static_cast<std::size_t>(state.range(0)));
    const CutConfig cfg;
    for (auto _ : state) benchmark::DoNotOptimize(flatten_paths(in, cfg));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_FlattenGlyphs(benchmark::State& state) {
    const SvgIntake in = glyphs(static_cast<std::size_t>(state.range(0)));
    const CutConfig cfg;
    for (auto _ : state) benchmark::DoNotOptimize(flatten_paths(in, cfg));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_FlattenHugeCurve)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenGlyphs)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexplot

// Supplies main, which reads the --benchmark_* options such as the filter.
BENCHMARK_MAIN();
