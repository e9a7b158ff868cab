// Placeholder until seam selection lands: no candidates, paths unchanged.
#include "seam.h"

namespace vexplot {

SeamSelection select_seam_candidates(const CutPath& path, const CutConfig&, std::optional<std::size_t>) {
    return {path, {}};
}

CutPath rotate_to_vertex(const CutPath& path, std::size_t) { return path; }

std::pair<Point, Point> estimate_lead_endpoints(const CutPath& path, const CutConfig&) {
    if (path.points.empty()) return {};
    return {path.points.front(), path.points.back()};
}

}  // namespace vexplot
