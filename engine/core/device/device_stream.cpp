// SPDX-License-Identifier: MIT
#include "core/device/device_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vexplot {

namespace {
const PathList kNoPaths;
}  // namespace

DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config, std::size_t piece_points)
    : DeviceStream(paths, config, nullptr, piece_points) {}

// With a stage the origin is found over its output (below), not over the input.
DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config, PathStage* stage,
                           std::size_t piece_points)
    : paths_(paths),
      config_(config),
      piece_points_(std::max<std::size_t>(piece_points, 1)),
      stage_(stage),
      map_(stage != nullptr ? kNoPaths : paths, config) {
    for (const CutPath& path : paths) {
        if (path.points.size() < 2) continue;  // left out, as to_device_units does
        ++path_count_;
        point_bound_ += path.points.size() + 1;
    }
    const double unit = config.hpgl_units_per_mm;
    const double xp = config.backlash_x_pos.value_or(config.backlash_x);
    const double xn = config.backlash_x_neg.value_or(config.backlash_x);
    const double yp = config.backlash_y_pos.value_or(config.backlash_y);
    const double yn = config.backlash_y_neg.value_or(config.backlash_y);
    if (!(xp == 0.0 && xn == 0.0 && yp == 0.0 && yn == 0.0) && path_count_ > 0) {
        play_ = BacklashParams{xp * unit, xn * unit, yp * unit, yn * unit, config.backlash_deadband * unit};
        backlash_on_ = play_.x_pos > 0.0 || play_.x_neg > 0.0 || play_.y_pos > 0.0 || play_.y_neg > 0.0;
    }
}

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written, PathStage& stage,
                           std::size_t piece_points)
    : DeviceStream(static_cast<const PathList&>(paths), config, &stage, piece_points) {
    staged_ = &paths;
    if (release_written) consumed_ = &paths;
    point_bound_ = stage.expected_points(point_bound_ - path_count_) + path_count_;
    if (!config.preserve_origin) {
        // The origin is the corner of what is printed: one pass through the
        // stage for it alone, then the stage starts over for printing.
        constexpr double inf = std::numeric_limits<double>::infinity();
        Point lowest{inf, inf};
        const auto take = [&](const std::vector<Point>& points) {
            for (const Point& q : points) {
                const Point p = map_.oriented(q);
                if (p.x < lowest.x) lowest.x = p.x;
                if (p.y < lowest.y) lowest.y = p.y;
            }
        };
        for (std::size_t i = 0; i < paths.size(); ++i) {
            CutPath& path = paths[i];
            if (path.points.size() < 2) continue;
            if (!stage.start(i, path)) {
                take(path.points);
                continue;
            }
            for (bool last = false; !last;) {
                last = stage.piece(piece_.points, piece_.swivel_ranges);
                take(piece_.points);
            }
        }
        map_.set_origin(lowest);
        stage.restart();
    }
}

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written,
                           std::size_t piece_points)
    : DeviceStream(static_cast<const PathList&>(paths), config, nullptr, piece_points) {
    if (release_written) consumed_ = &paths;
}

// Backlash over all paths as one sequence, so that the moves between paths
// also count as travel of each axis. Swivel arcs are turned on the spot by
// the blade: their inner points follow the offset in force at the arc's
// start, and the arc's end is measured from its start.
void DeviceStream::apply_backlash() {
    constexpr std::size_t kNoRef = static_cast<std::size_t>(-1);
    std::vector<Point>& pts = piece_.points;
    const SwivelRanges& arcs_in = piece_.swivel_ranges;
    const std::size_t count = pts.size();
    // The blade offset stage gives valid arcs in order and apart from each
    // other: then one walk along the arcs does it, without marking points.
    bool in_order = true;
    std::size_t after = 0;  // the first index the next arc may start at
    for (const auto& [first, last] : arcs_in) {
        if (!(first < last && last < count && first >= after)) {
            in_order = false;
            break;
        }
        after = last + 1;
    }
    if (in_order) {
        const auto& arcs = arcs_in;
        std::size_t j = 0;
        Point arc_start{};
        for (std::size_t k = 0; k < count; ++k) {
            const Point p = pts[k];
            bool inner = false;
            bool arc_end = false;
            if (j < arcs.size() && k >= arcs[j].first) {
                if (k == arcs[j].first) {
                    arc_start = p;
                } else if (k < arcs[j].second) {
                    inner = true;
                } else {
                    arc_end = true;
                    ++j;
                }
            }
            if (!first_point_) {  // the job's first point keeps its exact value
                if (!inner) {
                    const Point& r = arc_end ? arc_start : previous_;
                    ax_.update(p.x - r.x, play_.x_pos, play_.x_neg, play_.deadband);
                    ay_.update(p.y - r.y, play_.y_pos, play_.y_neg, play_.deadband);
                }
                pts[k] = Point{p.x + ax_.offset, p.y + ay_.offset};
            }
            first_point_ = false;
            previous_ = p;
        }
        return;
    }

    bool has_arcs = false;
    for (const auto& [first, last] : arcs_in) {
        if (!(first < last && last < count)) continue;
        if (!has_arcs) {
            arc_.assign(count, false);
            ref_.assign(count, kNoRef);
            has_arcs = true;
        }
        for (std::size_t k = first + 1; k < last; ++k) arc_[k] = true;
        ref_[last] = first;
    }
    // Differences are taken between the original points.
    if (has_arcs) original_.assign(pts.begin(), pts.end());
    for (std::size_t k = 0; k < count; ++k) {
        const Point p = pts[k];
        if (!first_point_) {  // the job's first point keeps its exact value
            if (!has_arcs || !arc_[k]) {
                const Point& r = has_arcs && ref_[k] != kNoRef ? original_[ref_[k]] : previous_;
                ax_.update(p.x - r.x, play_.x_pos, play_.x_neg, play_.deadband);
                ay_.update(p.y - r.y, play_.y_pos, play_.y_neg, play_.deadband);
            }
            pts[k] = Point{p.x + ax_.offset, p.y + ay_.offset};
        }
        first_point_ = false;
        previous_ = p;
    }
}

bool DeviceStream::start_next_path() {
    while (index_ < paths_.size()) {
        const std::size_t i = index_++;
        if (paths_[i].points.size() < 2) continue;
        own_ = stage_ != nullptr && stage_->start(i, (*staged_)[i]);
        source_ = own_ ? &stage_->fields() : &paths_[i];
        piece_.source = i;
        piece_.first = true;
        piece_.arc_ended_before = false;
        offset_ = 0;
        in_path_ = true;
        return true;
    }
    return false;
}

// The next piece's points in device units; returns whether it is the path's last.
bool DeviceStream::fill_piece() {
    std::vector<Point>& pts = piece_.points;
    if (own_) {
        const bool last = stage_->piece(pts, piece_.swivel_ranges);
        for (Point& p : pts) p = map_.device(p);
        return last;
    }
    const CutPath& path = paths_[piece_.source];
    const std::size_t n = path.points.size();
    // A path's own swivel arcs may span any stretch of it: such a path goes whole.
    const bool whole = !path.swivel_ranges.empty() || n - offset_ <= piece_points_;
    const std::size_t end = whole ? n : offset_ + piece_points_;
    pts.clear();
    pts.reserve(end - offset_ + 1);  // and the overcut
    for (std::size_t k = offset_; k < end; ++k) pts.push_back(map_.device(path.points[k]));
    piece_.swivel_ranges.assign(path.swivel_ranges.begin(), path.swivel_ranges.end());
    offset_ = end;
    return end == n;
}

// The overcut runs on past the path's end along its last segment.
void DeviceStream::add_overcut() {
    if (!(config_.overcut > 0.0) || (config_.overcut_closed_only && !source_->is_closed())) return;
    std::vector<Point>& pts = piece_.points;
    const std::size_t n = pts.size();
    if (n == 0) return;
    const Point last = pts[n - 1];
    const Point prev = n >= 2 ? pts[n - 2] : tail_;
    const double ux = last.x - prev.x;
    const double uy = last.y - prev.y;
    const double len = std::sqrt(ux * ux + uy * uy);
    if (len >= 1e-9) {  // coincident (or NaN) ends give no direction
        const double k = config_.overcut * config_.hpgl_units_per_mm / len;
        pts.push_back(Point{last.x + ux * k, last.y + uy * k});
    }
}

const DevicePiece* DeviceStream::next() {
    if (in_path_) {
        // What the piece before left to this one.
        const std::vector<Point>& pts = piece_.points;
        if (!pts.empty()) {
            tail_ = pts.back();
            piece_.arc_ended_before = std::any_of(piece_.swivel_ranges.begin(), piece_.swivel_ranges.end(),
                                                  [&](const auto& r) { return r.second + 1 == pts.size(); });
        }
        piece_.first = false;
    } else if (!start_next_path()) {
        return nullptr;
    }
    piece_.last = fill_piece();
    if (backlash_on_) apply_backlash();
    if (piece_.last) {
        add_overcut();
        in_path_ = false;
        if (consumed_ != nullptr) {
            // Printed from the device points: the input is done with.
            CutPath& done = (*consumed_)[piece_.source];
            std::vector<Point>().swap(done.points);
            SwivelRanges().swap(done.swivel_ranges);
        }
    }
    return &piece_;
}

std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config) {
    DeviceStream stream(paths, config);
    std::vector<DevicePath> dev;
    dev.reserve(stream.path_count());
    while (const DevicePiece* piece = stream.next()) {
        if (piece->first) dev.push_back(DevicePath{{}, piece->source});
        dev.back().points.insert(dev.back().points.end(), piece->points.begin(), piece->points.end());
    }
    return dev;
}

}  // namespace vexplot
