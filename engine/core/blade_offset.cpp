// Placeholder until blade offset compensation lands: paths pass through.
#include "blade_offset.h"

namespace vexplot {

PathList compensate_blade_offset(PathList paths, const CutConfig&) { return paths; }

}  // namespace vexplot
