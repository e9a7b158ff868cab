// Brevan cutter dialects: full (format 0) and plain move/draw (format 4).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"
#include "text_buffer.h"

namespace vexplot {

// Only declared here, so callers of the stream overloads supply their own DeviceStream.
class DeviceStream;

// The std::string forms return the text of the TextBuffer overloads.
std::string write_brevan(const PathList& paths, const CutConfig& config);
TextBuffer write_brevan_text(const PathList& paths, const CutConfig& config);
// Text is appended after whatever out already holds, so a caller can pass a buffer with a prefix.
TextBuffer write_brevan_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});
std::string write_brevan_plain(const PathList& paths, const CutConfig& config);
TextBuffer write_brevan_plain_text(const PathList& paths, const CutConfig& config);
TextBuffer write_brevan_plain_text(DeviceStream& dev, const CutConfig& config,
                     TextBuffer out = {});

}  // namespace vexplot
