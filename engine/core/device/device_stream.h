// The device stage every writer starts with: paths in cutting order turned
// into device units (orientation, origin, unit), backlash and overcut
// applied, one path at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "core/device/backlash.h"
#include "core/geometry/transform.h"
#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

// Device units, backlash and overcut applied; DevicePath::source indexes `paths`.
std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config);

// A stage that looks at one path at a time (blade offset, speeds), run on
// each path right before it is printed, so that its output never exists for
// the whole job at once.
class PathStage {
public:
    virtual ~PathStage() = default;
    // For `path`, the job's path `index` and the next in cutting order (of
    // two or more points): either makes the path to print in `out`, reusing
    // its blocks, and returns true, or returns false to print `path` itself,
    // which the stage may change (the stream consumes the job). The stream
    // may change `out`.
    virtual bool apply(std::size_t index, CutPath& path, CutPath& out) = 0;
    // Back to the job's first path: when the origin moves, it is found in a
    // first pass over the stage's output.
    virtual void restart() = 0;
    // About how many points the stage makes of `points` points; it only
    // sizes the text in advance.
    virtual std::size_t expected_points(std::size_t points) const { return points; }
};

// The same device paths one at a time, in cutting order. Writers print from
// it directly, so a large job is never held a second time in device units.
class DeviceStream {
public:
    DeviceStream(const PathList& paths, const CutConfig& config);
    // With release_written, each path's points are freed once the writer
    // has moved on to the next path, so the text can grow while the
    // geometry shrinks (the peak memory of a large job is about halved).
    DeviceStream(PathList& paths, const CutConfig& config, bool release_written);
    // The same with `stage` run on each path before it is printed.
    DeviceStream(PathList& paths, const CutConfig& config, bool release_written, PathStage& stage);
    // The next path of two or more points, or null after the last. The
    // points stay valid until the following call.
    const DevicePath* next();
    // Paths it yields in all, and their points (one spare each for an overcut).
    std::size_t path_count() const { return path_count_; }
    std::size_t point_bound() const { return point_bound_; }
    const PathList& paths() const { return paths_; }
    // The path the last next() printed from: paths()[source] or, with a
    // stage, the stage's output for it. Writers read its speed, swivel
    // ranges and closedness; a stage's output has handed its points over to
    // the device path.
    const CutPath& source() const { return *source_; }

private:
    DeviceStream(const PathList& paths, const CutConfig& config, PathStage* stage);
    void apply_backlash(const CutPath& src);
    void release_written();
    void release_points(std::size_t index);

    const PathList& paths_;
    const CutConfig& config_;
    PathStage* stage_ = nullptr;
    PathList* staged_ = nullptr;  // the job a stage works on
    CutPath stage_out_;
    const CutPath* source_ = nullptr;
    DeviceMap map_;
    PathList* consumed_ = nullptr;
    bool has_current_ = false;
    std::size_t index_ = 0;
    std::size_t path_count_ = 0;
    std::size_t point_bound_ = 0;
    DevicePath current_;
    // Backlash state carried across paths: travel between paths counts too.
    bool backlash_on_ = false;
    BacklashParams play_;
    BacklashAxis ax_, ay_;
    Point previous_{};
    bool first_point_ = true;
    std::vector<Point> original_;
    std::vector<std::size_t> ref_;
    std::vector<bool> arc_;
};

}  // namespace vexplot
