// SPDX-License-Identifier: MIT
// Plain pen-up/pen-down path text (format 3), read by the preview.
#pragma once

#include <string>

#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/writer/text_buffer.h"

namespace vexplot {

class DeviceStream;

std::string write_path_text(const PathList& paths, const CutConfig& config);
TextBuffer write_path_text_buffer(const PathList& paths, const CutConfig& config);
TextBuffer write_path_text_buffer(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});

}  // namespace vexplot
