// SPDX-License-Identifier: MIT
// Generic HPGL (format 2).
#pragma once

#include <string>

#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/writer/text_buffer.h"

namespace vexplot {

class DeviceStream;

std::string write_hpgl(const PathList& paths, const CutConfig& config);
TextBuffer write_hpgl_text(const PathList& paths, const CutConfig& config);
// Appends to `out` and returns it, after reserving the stream's estimated text size; the two other
// overloads build their own stream.
TextBuffer write_hpgl_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});

}  // namespace vexplot
