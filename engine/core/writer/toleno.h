// Toleno cutter dialects: full with tool selection (format 1) and bare
// pen-up/pen-down (format 5).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"
#include "text_buffer.h"

namespace vexplot {

// Only the stream overloads need this type, and they take it by reference.
class DeviceStream;

std::string write_toleno(const PathList& paths, const CutConfig& config);
TextBuffer write_toleno_text(const PathList& paths, const CutConfig& config);
// The stream overloads append to `out`, which is empty by default, and return it. The stream's
// next() calls consume its paths.
TextBuffer write_toleno_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});
// Each string overload returns the same text as its TextBuffer counterpart, by way of str().
std::string write_toleno_plain(const PathList& paths, const CutConfig& config);
TextBuffer write_toleno_plain_text(const PathList& paths, const CutConfig& config);
TextBuffer write_toleno_plain_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});

}  // namespace vexplot
