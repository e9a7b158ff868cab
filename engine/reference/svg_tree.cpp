// SPDX-License-Identifier: MIT
#include "reference/svg_tree.h"

#include <utility>

namespace vexplot::svg {
namespace {

// Builds the tree from what the reader reports while it walks.
class TreeSink final : public PathSink {
public:
    explicit TreeSink(Document& doc) : doc_(doc) {}

    // The reader appends each shape's commands to this buffer; path() copies from the offset first
    // to the end into the node.
    std::vector<Command>& commands() override { return commands_; }

    void viewport(double width, double height) override {
        doc_.width = width;
        doc_.height = height;
    }

    // The returned index is the node's position in doc_.nodes, which the reader passes back as
    // parent for what lies inside the group.
    std::int32_t group(std::string_view element, std::string_view id, const Affine& transform,
                       std::int32_t parent) override {
        Node n;
        n.kind = NodeKind::Group;
        n.parent = parent;
        n.element = std::string(element);
        n.id = std::string(id);
        n.transform = transform;
        doc_.nodes.push_back(std::move(n));
        return static_cast<std::int32_t>(doc_.nodes.size() - 1);
    }

    // Only views are kept here; they are copied into strings when a path is reported, so they must
    // stay valid until then, and every path of one shape reuses them.
    void shape(std::string_view element, std::string_view id, std::int32_t parent) override {
        element_ = element;
        id_ = id;
        parent_ = parent;
    }

    void path(const Affine& transform, std::size_t first, const std::optional<Fill>& fill) override {
        clipped_path(transform, first, fill, -1);
    }

    void clipped_path(const Affine& transform, std::size_t first, const std::optional<Fill>& fill,
                      std::int32_t clip) override {
        Node n;
        n.kind = NodeKind::Path;
        n.parent = parent_;
        n.element = std::string(element_);
        n.id = std::string(id_);
        n.transform = transform;
        n.commands.assign(commands_.begin() + static_cast<std::ptrdiff_t>(first), commands_.end());
        n.fill = fill;
        n.clip = clip;
        doc_.nodes.push_back(std::move(n));
        // Clearing after each node drops the copied commands and anything before first, so the
        // next path starts from an empty buffer.
        commands_.clear();
    }

private:
    Document& doc_;
    std::vector<Command> commands_;
    std::string_view element_, id_;  // of the shape being reported
    std::int32_t parent_ = -1;
};

}  // namespace

ParseResult parse_document(std::string_view text, const ParseOptions& options) {
    ParseResult out;
    TreeSink sink(out.document);
    WalkResult walked = walk_paths(text, options, sink);
    if (!walked.ok) {
        out.error = std::move(walked.error);
        // On failure the partly built tree is thrown away, so a failed result always holds an
        // empty document.
        out.document = Document{};
        return out;
    }
    out.document.clips = std::move(walked.clips);
    out.ok = true;
    return out;
}

}  // namespace vexplot::svg

namespace vexplot {

std::vector<SvgSubpath> collect_subpaths(const svg::Document& document) {
    std::vector<SvgSubpath> out;
    for (const svg::Node& node : document.nodes) {
        // Group nodes yield nothing; each path node is expanded with its stored absolute
        // transform, fill colour and clip index.
        if (node.kind == svg::NodeKind::Path)
            append_subpaths(node.transform, node.commands, fill_color_of(node.fill), out, node.clip);
    }
    return out;
}

}  // namespace vexplot
