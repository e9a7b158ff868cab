// Placeholder until ordering lands: the input order is kept.
#include "path_optimizer.h"

namespace vexplot {

PathList order_paths(PathList paths, std::optional<Point>, const CutConfig&) { return paths; }

}  // namespace vexplot
