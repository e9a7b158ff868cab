// Generic HPGL (format 2).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"
#include "text_buffer.h"

namespace vexplot {

class DeviceStream;

std::string write_hpgl(const PathList& paths, const CutConfig& config);
TextBuffer write_hpgl_text(const PathList& paths, const CutConfig& config);
TextBuffer write_hpgl_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});

}  // namespace vexplot
