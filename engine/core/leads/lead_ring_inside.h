// SPDX-License-Identifier: MIT
// Inside-or-near test of many points against one ring, for the lead search.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/model/geometry_types.h"

namespace vexplot {

// The inside-or-near test against one ring, asked for many lead points.
// Edges are filed into horizontal bands, each under every band its height
// (grown by the margin) reaches, so a point meets only the edges that can
// cross its scan line or lie within the margin of it. Crossing parity and
// "some outer edge is near" do not depend on the order the edges are seen,
// and each edge is measured with the same arithmetic as inside_or_near, so
// the verdict is the same. Rings with non-finite points use the plain test.
class RingInside {
public:
    RingInside(const std::vector<Point>& ring, double margin) : ring_(ring), margin_(margin) {
        const std::size_t n = ring.size();
        if (n < 3) return;
        double x0 = ring[0].x, x1 = x0, y0 = ring[0].y, y1 = y0, magnitude = 0.0;
        for (const Point& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
        }
        // Beyond this reach no computed distance can come within the margin.
        grow_ = (margin > 0.0 ? margin : 0.0) + 1e-9 + 1e-9 * magnitude;
        if (!std::isfinite(grow_)) return;
        bx0_ = x0 - grow_, bx1_ = x1 + grow_, by0_ = y0 - grow_, by1_ = y1 + grow_;
        y0_ = by0_;
        // About two edges a band, but no more filed entries than a few per
        // edge, so the index stays within a small multiple of the ring's size.
        const double height = by1_ - by0_;
        double bands = double(std::max<std::size_t>(1, n / 2));
        for (;;) {
            bands_ = static_cast<std::size_t>(bands);
            band_ = height / double(bands_);
            if (!(band_ > 0.0) || !std::isfinite(band_)) {
                bands_ = 1;
                band_ = 1.0;
                break;
            }
            std::size_t entries = 0;
            for (std::size_t e = 0; e < n; ++e) {
                const auto [lo, hi] = edge_bands(e);
                entries += hi - lo + 1;
            }
            if (bands_ == 1 || entries <= 4 * n + 64) break;
            bands = std::floor(bands / 2.0);
        }
        std::vector<std::uint32_t> count(bands_ + 1, 0);
        for (std::size_t e = 0; e < n; ++e) {
            const auto [lo, hi] = edge_bands(e);
            for (std::size_t k = lo; k <= hi; ++k) ++count[k + 1];
        }
        for (std::size_t k = 0; k < bands_; ++k) count[k + 1] += count[k];
        start_ = count;
        edges_.resize(count.back());
        for (std::size_t e = 0; e < n; ++e) {
            const auto [lo, hi] = edge_bands(e);
            for (std::size_t k = lo; k <= hi; ++k) edges_[count[k]++] = static_cast<std::uint32_t>(e);
        }
        area_ = signed_area(ring);
        if (std::isnan(area_)) area_ = -1.0;
        indexed_ = true;
    }

    bool inside_or_near(const Point& p) const {
        if (!indexed_ || !std::isfinite(p.x) || !std::isfinite(p.y)) return vexplot::inside_or_near(p, ring_, margin_);
        // Beyond the grown box the crossings pair up (or none lie right of the
        // point) and no edge is within the margin: outside.
        if (p.x < bx0_ || p.x > bx1_ || p.y < by0_ || p.y > by1_) return false;
        const std::size_t n = ring_.size();
        const std::size_t k = band_of(p.y);
        const std::uint32_t* first = edges_.data() + start_[k];
        const std::uint32_t* last = edges_.data() + start_[k + 1];
        bool inside = false;
        for (const std::uint32_t* it = first; it != last; ++it) {
            // Edge e joins vertices e and e + 1; the plain test walks it as
            // a = vertex e + 1, b = vertex e.
            const std::size_t e = *it;
            const Point& a = ring_[e + 1 == n ? 0 : e + 1];
            const Point& b = ring_[e];
            if ((a.y > p.y) != (b.y > p.y)) {
                const double x_cross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (p.x < x_cross) inside = !inside;
            }
        }
        if (inside) return true;
        if (!(margin_ > 0.0)) return false;
        for (const std::uint32_t* it = first; it != last; ++it) {
            const std::size_t e = *it;
            const Point& a = ring_[e];
            const Point& b = ring_[e + 1 == n ? 0 : e + 1];
            // Beyond the reach of the edge's box the edge is beyond it too.
            if (p.x < std::min(a.x, b.x) - grow_ || p.x > std::max(a.x, b.x) + grow_ ||
                p.y < std::min(a.y, b.y) - grow_ || p.y > std::max(a.y, b.y) + grow_)
                continue;
            if (!(point_segment_distance(p, a, b) <= margin_)) continue;
            const double side = cross(b - a, p - a);
            const bool outer = (area_ < 0.0) ? (side > 1e-9) : (side < -1e-9);
            if (outer) return true;
        }
        return false;
    }

private:
    // Monotone in y, so an edge's band range covers every y inside its span.
    std::size_t band_of(double y) const {
        const double t = (y - y0_) / band_;
        if (!(t > 0.0)) return 0;
        if (t >= double(bands_ - 1)) return bands_ - 1;
        return static_cast<std::size_t>(t);
    }
    std::pair<std::size_t, std::size_t> edge_bands(std::size_t e) const {
        const Point& a = ring_[e];
        const Point& b = ring_[e + 1 == ring_.size() ? 0 : e + 1];
        return {band_of(std::min(a.y, b.y) - grow_), band_of(std::max(a.y, b.y) + grow_)};
    }

    const std::vector<Point>& ring_;
    double margin_;
    bool indexed_ = false;
    double grow_ = 0.0, bx0_ = 0.0, bx1_ = 0.0, by0_ = 0.0, by1_ = 0.0, y0_ = 0.0, band_ = 1.0, area_ = 0.0;
    std::size_t bands_ = 1;
    std::vector<std::uint32_t> start_, edges_;
};

}  // namespace vexplot
