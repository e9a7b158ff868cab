// Placeholder until the pre-transform and forced winding land.
#include "transform.h"

namespace vexplot {

PathList apply_pre_transform(PathList paths, const CutConfig&) { return paths; }
PathList apply_force_winding(PathList paths, const CutConfig&) { return paths; }

}  // namespace vexplot
