// Placeholder until lead placement lands: paths pass through.
#include "lead_inout.h"

namespace vexplot {

PathList place_leads(PathList paths, const CutConfig&) { return paths; }

}  // namespace vexplot
