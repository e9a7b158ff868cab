// SVG text to the normalised tree: XML through pugixml, then units,
// viewBox, transforms, style sheets, use references and shapes resolved
// into paths with absolute transforms and fill paint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "svg/svg_types.h"

namespace vexplot::svg {

struct ParseOptions {
    double dpi = 96.0;  // user units per inch, for mm, cm, in, pt, pc
    // Limits on what `use` may expand to, so a small file cannot ask for
    // billions of copies. Exceeding one is an error, not a silent cut.
    std::size_t max_use_depth = 64;
    std::size_t max_use_elements = 250'000;    // elements instantiated through use
    std::size_t max_use_commands = 2'000'000;  // path commands instantiated through use
};

struct ParseResult {
    bool ok = false;
    std::string error;  // readable reason when !ok
    Document document;
};

ParseResult parse_document(std::string_view text, const ParseOptions& options);

}  // namespace vexplot::svg
