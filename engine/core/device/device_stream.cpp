#include "core/device/device_stream.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vexplot {

namespace {
const PathList kNoPaths;
}  // namespace

DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config) : DeviceStream(paths, config, nullptr) {}

// With a stage the origin is found over its output (below), not over the input.
DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config, PathStage* stage)
    : paths_(paths), config_(config), stage_(stage), map_(stage != nullptr ? kNoPaths : paths, config) {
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

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written, PathStage& stage)
    : DeviceStream(static_cast<const PathList&>(paths), config, &stage) {
    staged_ = &paths;
    if (release_written) consumed_ = &paths;
    point_bound_ = stage.expected_points(point_bound_ - path_count_) + path_count_;
    if (!config.preserve_origin) {
        // The origin is the corner of what is printed: one pass through the
        // stage for it alone, then the stage starts over for printing.
        constexpr double inf = std::numeric_limits<double>::infinity();
        Point lowest{inf, inf};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            CutPath& path = paths[i];
            if (path.points.size() < 2) continue;
            const CutPath& out = stage.apply(i, path, stage_out_) ? stage_out_ : path;
            if (out.points.size() < 2) continue;
            for (const Point& q : out.points) {
                const Point p = map_.oriented(q);
                if (p.x < lowest.x) lowest.x = p.x;
                if (p.y < lowest.y) lowest.y = p.y;
            }
        }
        map_.set_origin(lowest);
        stage.restart();
    }
}

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written)
    : DeviceStream(static_cast<const PathList&>(paths), config) {
    if (release_written) consumed_ = &paths;
}

void DeviceStream::release_written() {
    if (consumed_ == nullptr || !has_current_) return;
    release_points(current_.source);
    has_current_ = false;
}

void DeviceStream::release_points(std::size_t index) {
    CutPath& done = (*consumed_)[index];
    std::vector<Point>().swap(done.points);
    std::vector<std::pair<std::size_t, std::size_t>>().swap(done.swivel_ranges);
}

// Backlash over all paths as one sequence, so that the moves between paths
// also count as travel of each axis. Swivel arcs are turned on the spot by
// the blade: their inner points follow the offset in force at the arc's
// start, and the arc's end is measured from its start.
void DeviceStream::apply_backlash(const CutPath& src) {
    constexpr std::size_t kNoRef = static_cast<std::size_t>(-1);
    std::vector<Point>& pts = current_.points;
    const std::size_t count = pts.size();
    // The blade offset stage gives valid arcs in order and apart from each
    // other: then one walk along the arcs does it, without marking points.
    bool in_order = true;
    std::size_t after = 0;  // the first index the next arc may start at
    for (const auto& [first, last] : src.swivel_ranges) {
        if (!(first < last && last < count && first >= after)) {
            in_order = false;
            break;
        }
        after = last + 1;
    }
    if (in_order) {
        const auto& arcs = src.swivel_ranges;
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
    for (const auto& [first, last] : src.swivel_ranges) {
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

const DevicePath* DeviceStream::next() {
    release_written();
    while (index_ < paths_.size()) {
        const std::size_t i = index_++;
        if (paths_[i].points.size() < 2) continue;
        const bool own = stage_ != nullptr && stage_->apply(i, (*staged_)[i], stage_out_);
        const CutPath& src = own ? stage_out_ : paths_[i];
        if (src.points.size() < 2) continue;
        source_ = &src;
        current_.source = i;
        std::vector<Point>& pts = current_.points;
        if (own) {
            // The stage's buffer becomes the device path in place and the
            // previous device buffer goes back to the stage, so a large path
            // is never held twice; the input is done with already.
            if (consumed_ != nullptr) release_points(i);
            has_current_ = false;
            for (Point& p : stage_out_.points) p = map_.device(p);
            pts.swap(stage_out_.points);
        } else {
            has_current_ = true;
            pts.clear();
            pts.reserve(src.points.size() + 1);
            for (const Point& p : src.points) pts.push_back(map_.device(p));
        }
        if (backlash_on_) apply_backlash(src);

        if (config_.overcut > 0.0 && !(config_.overcut_closed_only && !src.is_closed())) {
            const std::size_t n = pts.size();
            const Point last = pts[n - 1];
            const Point prev = pts[n - 2];
            const double ux = last.x - prev.x;
            const double uy = last.y - prev.y;
            const double len = std::sqrt(ux * ux + uy * uy);
            if (len >= 1e-9) {  // coincident (or NaN) ends give no direction
                const double k = config_.overcut * config_.hpgl_units_per_mm / len;
                pts.push_back(Point{last.x + ux * k, last.y + uy * k});
            }
        }
        return &current_;
    }
    return nullptr;
}

std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config) {
    DeviceStream stream(paths, config);
    std::vector<DevicePath> dev;
    dev.reserve(stream.path_count());
    while (const DevicePath* dp = stream.next()) dev.push_back(*dp);
    return dev;
}

}  // namespace vexplot
