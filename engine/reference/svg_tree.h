// SPDX-License-Identifier: MIT
// The whole normalised SVG tree: every group and path the reader finds, in
// document order, with absolute transforms. The engine takes the paths as
// they are found (svg::walk_paths) and never holds this tree; tests check
// the reader's normalisation on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/svg/svg_document.h"
#include "core/svg/svg_intake.h"
#include "core/svg/svg_types.h"

namespace vexplot::svg {

enum class NodeKind : std::uint8_t { Group, Path };

struct Node {
    NodeKind kind = NodeKind::Group;
    std::int32_t parent = -1;       // index into Document::nodes, -1 for the root
    std::string element;            // element name that produced the node (path, rect, g, use, svg, ...)
    std::string id;
    Affine transform;               // absolute: user space of the element to root user space
    std::vector<Command> commands;  // paths only
    std::optional<Fill> fill;       // paths only; absent for fill="none"
    std::int32_t clip = -1;         // paths only: index into Document::clips, -1 when not clipped
};

// Flat pre-order list: a node's children follow it, and a parent index makes
// the tree explicit.
struct Document {
    double width = 0.0;  // root viewport in user units (px at the given dpi)
    double height = 0.0;
    std::vector<Node> nodes;
    std::vector<ClipRegion> clips;  // only when clipping was asked for
};

struct ParseResult {
    bool ok = false;
    std::string error;  // readable reason when !ok
    Document document;
};

// The tree of the paths walk_paths hands over, under the same rules and errors.
ParseResult parse_document(std::string_view text, const ParseOptions& options);

}  // namespace vexplot::svg

namespace vexplot {

// The subpaths of a tree's path nodes, in document order: what read_svg
// collects from the same text.
std::vector<SvgSubpath> collect_subpaths(const svg::Document& document);

}  // namespace vexplot
