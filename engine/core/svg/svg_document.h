// SPDX-License-Identifier: MIT
// SVG text to normalised paths: XML through pugixml, then units, viewBox,
// transforms, style sheets, use references and shapes resolved into paths
// with absolute transforms and fill paint, handed over one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/svg/entities.h"
#include "core/svg/svg_types.h"

namespace vexplot::svg {

struct ParseOptions {
    double dpi = 96.0;  // user units per inch, for mm, cm, in, pt, pc
    // Limits on what `use` may expand to, so a small file cannot ask for
    // billions of copies. Exceeding one is an error, not a silent cut.
    std::size_t max_use_depth = 64;
    std::size_t max_use_elements = 250'000;    // elements instantiated through use
    std::size_t max_use_commands = 2'000'000;  // path commands instantiated through use
    // The same for general entities declared in the document's internal DTD subset.
    EntityLimits entities;
    // Clip regions for paths: their clip-path (and their ancestors'), and
    // the root viewport. Off, clip paths are ignored and nothing is clipped.
    bool clip_paths = false;
    bool clip_to_page = false;
};

// Receives the path nodes of a document one by one, in document order, while
// the document is read: the caller never holds the whole normalised tree,
// and keeps the paths' commands in one list of its own.
class PathSink {
public:
    virtual ~PathSink() = default;
    // Called once before the first path with the number of shape elements in
    // the text, a size hint (use may draw some twice, defs none).
    virtual void expect(std::size_t /*shape_elements*/) {}
    // The list every path's commands are appended to.
    virtual std::vector<Command>& commands() = 0;
    // One path: commands()[first, commands().size()), never empty.
    virtual void path(const Affine& transform, std::size_t first, const std::optional<Fill>& fill) = 0;
    // A path drawn only inside clip region `clip` (an index into
    // WalkResult::clips); only called when clipping was asked for. A sink
    // that does not clip takes it as a plain path.
    virtual void clipped_path(const Affine& transform, std::size_t first, const std::optional<Fill>& fill,
                              std::int32_t /*clip*/) {
        path(transform, first, fill);
    }

    // The document's structure, for a caller that rebuilds the tree; the
    // engine takes the paths alone. viewport: the root viewport in user
    // units. group: a container element (svg, g, use, ...) with its
    // absolute transform under group `parent` (-1: none); returns the
    // number its children are reported under. shape: called right before
    // path() or clipped_path() with the element that drew the path.
    virtual void viewport(double /*width*/, double /*height*/) {}
    virtual std::int32_t group(std::string_view /*element*/, std::string_view /*id*/, const Affine& /*transform*/,
                               std::int32_t /*parent*/) {
        return -1;
    }
    virtual void shape(std::string_view /*element*/, std::string_view /*id*/, std::int32_t /*parent*/) {}
    // Paint details, for a caller that lists a drawing's elements (the engine
    // cuts every path as an outline and asks for none): when wanted, stroke()
    // comes right before each shape() with the stroke paint (absent for none)
    // and the dash lengths in the element's user units (an even count, empty
    // for a solid line), and skipped() once for every shown element that
    // would draw something but holds no path ("text" also for flowRoot,
    // "image", "use" for an external reference, or the element's name).
    virtual bool wants_paint() const { return false; }
    virtual void stroke(const std::optional<Fill>& /*stroke*/, const std::vector<double>& /*dash*/) {}
    virtual void skipped(std::string_view /*kind*/) {}
};

struct WalkResult {
    bool ok = false;
    std::string error;  // readable reason when !ok; the paths handed over so far are then to be dropped
    std::vector<ClipRegion> clips;  // the regions clipped paths refer to
};

WalkResult walk_paths(std::string_view text, const ParseOptions& options, PathSink& sink);

}  // namespace vexplot::svg
