// SPDX-License-Identifier: MIT
// Lead placement without its grid: for every candidate, every shape and
// every lead placed before is measured. Tests check the engine's lead stage
// against it.
#pragma once

#include "core/leads/lead_inout.h"

namespace vexplot {

PathList place_leads_plain(PathList paths, const CutConfig& config);

}  // namespace vexplot
