// SPDX-License-Identifier: MIT
// The cutter-family dialects: Brevan (formats 0 and 4) and Toleno (formats 1
// and 5), full and plain. They differ only in their fixed texts, the spelling
// of a move and of a tool setting, so one writer prints them all from a
// table of those (family.cpp).
#pragma once

#include <string>

#include "core/model/config.h"
#include "core/model/error.h"
#include "core/model/geometry_types.h"
#include "core/writer/text_buffer.h"

namespace vexplot {

class DeviceStream;

// The text of a family `format` printed from `dev` into `out`; for any
// other format, `out` as it was.
TextBuffer write_family_text(DeviceStream& dev, const CutConfig& config, OutputFormat format, TextBuffer out = {});
TextBuffer write_family_text(const PathList& paths, const CutConfig& config, OutputFormat format);

std::string write_brevan(const PathList& paths, const CutConfig& config);        // format 0
std::string write_toleno(const PathList& paths, const CutConfig& config);        // format 1
std::string write_brevan_plain(const PathList& paths, const CutConfig& config);  // format 4
std::string write_toleno_plain(const PathList& paths, const CutConfig& config);  // format 5

}  // namespace vexplot
