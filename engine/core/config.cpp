// Placeholder: defaults only, until the JSON reader lands.
#include "config.h"

namespace vexplot {

Result<CutConfig> read_cut_config(std::string_view) { return Result<CutConfig>::success(CutConfig{}); }

}  // namespace vexplot
