// Placeholder until speed planning lands.
#include "speed_planner.h"

namespace vexplot {

PathList plan_speeds(PathList paths, const CutConfig&) { return paths; }

}  // namespace vexplot
