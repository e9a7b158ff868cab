// SPDX-License-Identifier: MIT
#include "core/svg/svg_document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "core/svg/css.h"
#include "core/svg/entities.h"
#include "core/svg/length.h"
#include "core/svg/matrix.h"
#include "core/svg/number.h"
#include "core/svg/path_data.h"
#include "core/svg/shapes.h"
#include "core/svg/style.h"
#include "core/svg/viewport.h"

namespace vexplot::svg {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// Resolves element names by namespace: an element is ours when its prefix
// (or, unprefixed, the default namespace) is bound to the SVG namespace. No
// binding at all counts as SVG for unprefixed names and the "svg" prefix, as
// files written without declarations expect. Most documents declare their
// namespaces on the root only; then the root alone is consulted.
class Names {
public:
    explicit Names(const pugi::xml_node& root) : root_(root), root_default_(root.attribute("xmlns")) {}

    // Called for every element in document order before its descendants are
    // resolved: a declaration below the root switches to looking up each
    // element's ancestors.
    void note(const pugi::xml_node& e) {
        if (scoped_ || e == root_) return;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view n = a.name();
            if (n.compare(0, 5, "xmlns") == 0 && (n.size() == 5 || n[5] == ':')) {
                scoped_ = true;
                return;
            }
        }
    }

    // The local name of an SVG element; empty for an element of another
    // namespace, which then matches nothing we draw.
    std::string_view local_name(const pugi::xml_node& n) const {
        const std::string_view name = n.name();
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) {
            const pugi::xml_attribute uri = scoped_ ? lookup(n, "xmlns") : root_default_;
            if (!uri || *uri.value() == '\0' || uri.value() == kSvgNamespace) return name;
            return {};
        }
        const std::string_view prefix = name.substr(0, colon);
        const std::string attr = "xmlns:" + std::string(prefix);
        const pugi::xml_attribute uri = lookup(scoped_ ? n : root_, attr.c_str());
        if (uri ? uri.value() == kSvgNamespace : prefix == "svg") return name.substr(colon + 1);
        return {};
    }

private:
    static pugi::xml_attribute lookup(pugi::xml_node n, const char* attr) {
        for (; n && n.type() == pugi::node_element; n = n.parent()) {
            if (const pugi::xml_attribute a = n.attribute(attr)) return a;
        }
        return {};
    }

    pugi::xml_node root_;
    pugi::xml_attribute root_default_;
    bool scoped_ = false;
};

enum class Category { Skip, Container, Switch, Svg, Symbol, Use, Shape };

Category categorize(std::string_view name) {
    if (name == "g" || name == "a") return Category::Container;
    if (name == "switch") return Category::Switch;
    if (name == "svg") return Category::Svg;
    if (name == "symbol") return Category::Symbol;
    if (name == "use") return Category::Use;
    if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
        name == "polyline" || name == "polygon") {
        return Category::Shape;
    }
    // defs, clipPath, mask, pattern, marker, gradients, text, image, style,
    // metadata and unknown elements draw nothing here.
    return Category::Skip;
}

// How an element that draws something but holds no path is reported;
// empty for elements that draw nothing of their own (defs, style, title,
// gradients, unknown names) and are not worth a word.
std::string_view skipped_kind(std::string_view name) {
    if (name == "text" || name == "flowRoot" || name == "textArea") return "text";
    if (name == "image" || name == "foreignObject" || name == "video" || name == "canvas" || name == "iframe" ||
        name == "mesh") {
        return name;
    }
    return {};
}

bool is_paint_server(std::string_view name) {
    return name == "linearGradient" || name == "radialGradient" || name == "pattern" || name == "meshgradient" ||
           name == "hatch";
}

// Elements a switch may choose (graphics and containers).
bool is_switch_candidate(std::string_view name) {
    return categorize(name) != Category::Skip || name == "text" || name == "image" || name == "foreignObject";
}

std::optional<double> length_attr(const pugi::xml_node& e, const char* name, const LengthContext& lc, Axis axis) {
    const pugi::xml_attribute a = e.attribute(name);
    if (!a) return std::nullopt;
    const auto len = parse_length(a.value());
    if (!len) return std::nullopt;
    const double v = to_user(*len, lc, axis);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double length_or(const pugi::xml_node& e, const char* name, const LengthContext& lc, Axis axis, double fallback) {
    return length_attr(e, name, lc, axis).value_or(fallback);
}

std::optional<Affine> to_affine(const Matrix& m) {
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!fits_float(v)) return std::nullopt;  // also NaN
    }
    return Affine{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                  static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

// Single-precision commands appended to out; a command with a coordinate
// beyond float range ends the list like a path-data error would.
void to_float(const std::vector<CommandD>& in, std::vector<Command>& out) {
    for (const CommandD& c : in) {
        Command f;
        if (!to_single(c, f)) break;
        out.push_back(f);
    }
}

std::string element_text(const pugi::xml_node& e) {
    std::string text;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    }
    return text;
}

const char* href_of(const pugi::xml_node& e) {
    const pugi::xml_attribute h = e.attribute("href");
    if (h) return h.value();
    return e.attribute("xlink:href").value();
}

struct Frame {
    pugi::xml_node container;  // element whose children are walked
    pugi::xml_node next;       // next child to visit
    bool single = false;       // a use frame: visits only the referenced element
    bool is_switch = false;    // renders its first suitable child only
    ComputedStyle style;
    Matrix ctm;
    LengthContext lc;
    std::int32_t node = -1;
    std::int32_t clip = -1;  // clip region of everything drawn inside, -1 for none
    std::size_t use_depth = 0;
    std::optional<Length> use_w, use_h;  // a use's size, for symbol and svg targets
};

// Walks the element tree once and hands the paths to a sink as they are found.
class Walker {
public:
    Walker(const ParseOptions& opt, const pugi::xml_node& root, PathSink& sink)
        : opt_(opt), sink_(sink), names_(root) {}

    bool run(const pugi::xml_node& root) {
        prepass(root);
        sink_.expect(shape_elements_);

        LengthContext lc;
        lc.dpi = opt_.dpi;
        ComputedStyle root_style = compute_style(root, "svg", sheet_, ComputedStyle{}, lc);
        lc.font_size = root_style.font_size;

        std::optional<ViewBox> vb = parse_view_box(root.attribute("viewBox").value());
        if (vb && (!(vb->w > 0) || !(vb->h > 0))) {
            return fail("viewBox width and height must be positive (viewBox=\"" +
                        std::string(root.attribute("viewBox").value()) + "\")");
        }
        // Percentages (and a missing size, which means 100%) refer to the
        // viewBox when there is one, else to a default 100 x 100 viewport.
        lc.viewport_w = vb ? vb->w : 100.0;
        lc.viewport_h = vb ? vb->h : 100.0;
        const double w = root_size(root, "width", lc, Axis::X);
        const double h = root_size(root, "height", lc, Axis::Y);
        if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
            return fail("cannot resolve the SVG size: width and height must be positive (width=" + format_shortest(w) +
                        ", height=" + format_shortest(h) + ")");
        }
        sink_.viewport(w, h);

        Matrix ctm = root_style.transform;
        if (vb) ctm = ctm * view_box_transform(*vb, parse_aspect_ratio(root.attribute("preserveAspectRatio").value()), w, h);
        lc.viewport_w = vb ? vb->w : w;
        lc.viewport_h = vb ? vb->h : h;
        if (root_style.display_none) return true;
        const auto affine = to_affine(ctm);
        if (!affine) return true;  // nothing finite can be drawn

        Frame top;
        top.container = root;
        top.next = root.first_child();
        top.style = root_style;
        top.ctm = ctm;
        top.lc = lc;
        top.node = emit_group(root, *affine, -1);
        if (opt_.clip_to_page) {
            // The page as drawn: the root viewport, in the coordinates every
            // absolute transform maps to.
            ClipRegion page;
            ClipShape rect;
            rect.commands = {{CommandKind::Move, {{0, 0}}},
                             {CommandKind::Line, {{static_cast<float>(w), 0}}},
                             {CommandKind::Line, {{static_cast<float>(w), static_cast<float>(h)}}},
                             {CommandKind::Line, {{0, static_cast<float>(h)}}},
                             {CommandKind::Close, {}}};
            page.shapes.push_back(std::move(rect));
            clips_.push_back(std::move(page));
            top.clip = 0;
        }
        if (opt_.clip_paths && !root_style.clip_path.empty()) {
            top.clip = clip_region(root_style.clip_path, root, ctm, top.clip, lc);
            if (!error_.empty()) return false;
        }
        push(std::move(top));

        while (!stack_.empty()) {
            Frame& f = stack_.back();
            pugi::xml_node child = f.next;
            while (child && child.type() != pugi::node_element) child = child.next_sibling();
            if (!child) {
                pop();
                continue;
            }
            if (f.single) {
                f.next = pugi::xml_node();
            } else if (f.is_switch) {
                // The first child that can render and asks for no extension
                // (this reader supports none) is the one chosen.
                const bool wants_extension = *child.attribute("requiredExtensions").value() != '\0';
                if (!is_switch_candidate(names_.local_name(child)) || wants_extension) {
                    f.next = child.next_sibling();
                    continue;
                }
                f.next = pugi::xml_node();
            } else {
                f.next = child.next_sibling();
            }
            const std::size_t parent_index = stack_.size() - 1;
            if (!visit(child, parent_index)) return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string msg) {
        error_ = std::move(msg);
        return false;
    }

    static double root_size(const pugi::xml_node& root, const char* name, const LengthContext& lc, Axis axis) {
        const auto len = parse_length(root.attribute(name).value());
        return to_user(len.value_or(Length{100.0, LengthUnit::Percent}), lc, axis);
    }

    // Ids and style sheets, in one non-recursive pass over the whole document.
    void prepass(const pugi::xml_node& root) {
        pugi::xml_node n = root;
        while (n) {
            if (n.type() == pugi::node_element) {
                names_.note(n);
                const pugi::xml_attribute id = n.attribute("id");
                if (id && *id.value()) ids_.emplace(id.value(), n);  // the first element with an id wins
                const std::string_view name = names_.local_name(n);
                if (categorize(name) == Category::Shape) ++shape_elements_;
                if (name == "style") {
                    const std::string_view type = n.attribute("type").value();
                    if (type.empty() || type == "text/css") sheet_.add(element_text(n));
                }
            }
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && n != root && !n.next_sibling()) n = n.parent();
            if (!n || n == root) break;
            n = n.next_sibling();
        }
    }

    void push(Frame f) {
        active_.insert(f.container.internal_object());
        stack_.push_back(std::move(f));
    }

    void pop() {
        active_.erase(stack_.back().container.internal_object());
        stack_.pop_back();
    }

    std::int32_t emit_group(const pugi::xml_node& e, const Affine& t, std::int32_t parent) {
        return sink_.group(names_.local_name(e), e.attribute("id").value(), t, parent);
    }

    bool visit(const pugi::xml_node& e, std::size_t parent_index) {
        const std::string_view name = names_.local_name(e);
        Category cat = categorize(name);
        const bool via_use_frame = stack_[parent_index].single;
        // A symbol draws only as the target of a use.
        if (cat == Category::Symbol && !via_use_frame) cat = Category::Skip;
        if (cat == Category::Skip) {
            if (sink_.wants_paint()) note_skipped(e, skipped_kind(name), parent_index);
            return true;
        }

        const std::size_t use_depth = stack_[parent_index].use_depth;
        if (use_depth > 0 && ++use_elements_ > opt_.max_use_elements) {
            return fail("use references expand to more than " + std::to_string(opt_.max_use_elements) + " elements");
        }

        // Copies, since push() below may move the parent frame.
        const ComputedStyle parent_style = stack_[parent_index].style;
        const LengthContext parent_lc = stack_[parent_index].lc;
        const Matrix parent_ctm = stack_[parent_index].ctm;
        const std::int32_t parent_node = stack_[parent_index].node;
        const std::optional<Length> use_w = stack_[parent_index].use_w;
        const std::optional<Length> use_h = stack_[parent_index].use_h;
        std::int32_t clip = stack_[parent_index].clip;

        ComputedStyle style = compute_style(e, name, sheet_, parent_style, parent_lc);
        if (style.display_none) return true;
        LengthContext lc = parent_lc;
        lc.font_size = style.font_size;
        Matrix ctm = parent_ctm * style.transform;
        if (opt_.clip_paths && !style.clip_path.empty()) {
            // The clip path works in the element's user space, its own transform included.
            clip = clip_region(style.clip_path, e, ctm, clip, lc);
            if (!error_.empty()) return false;
        }

        Frame f;
        f.container = e;
        f.next = e.first_child();
        f.style = style;
        f.use_depth = use_depth;
        f.clip = clip;

        switch (cat) {
            case Category::Container:
            case Category::Switch:
                f.is_switch = cat == Category::Switch;
                break;
            case Category::Svg:
            case Category::Symbol: {
                // A nested viewport; a use that references it may set its size.
                const double x = length_or(e, "x", parent_lc, Axis::X, 0.0);
                const double y = length_or(e, "y", parent_lc, Axis::Y, 0.0);
                const Length hundred{100.0, LengthUnit::Percent};
                const auto size = [&](const char* attr, const std::optional<Length>& from_use, Axis axis) {
                    std::optional<Length> l = from_use;
                    if (!l) l = parse_length(e.attribute(attr).value());
                    return to_user(l.value_or(hundred), parent_lc, axis);
                };
                const double w = size("width", via_use_frame ? use_w : std::nullopt, Axis::X);
                const double h = size("height", via_use_frame ? use_h : std::nullopt, Axis::Y);
                if (!(w > 0) || !(h > 0)) return true;  // a viewport of no size draws nothing
                ctm = ctm * Matrix::translate(x, y);
                const auto vb = parse_view_box(e.attribute("viewBox").value());
                if (vb) {
                    if (!(vb->w > 0) || !(vb->h > 0)) return true;
                    ctm = ctm * view_box_transform(*vb, parse_aspect_ratio(e.attribute("preserveAspectRatio").value()), w, h);
                    lc.viewport_w = vb->w;
                    lc.viewport_h = vb->h;
                } else {
                    lc.viewport_w = w;
                    lc.viewport_h = h;
                }
                break;
            }
            case Category::Use: {
                const std::string_view href = trim(href_of(e));
                if (href.empty() || href.front() != '#') {
                    // External references are not loaded: what they draw is not cut.
                    if (sink_.wants_paint() && !href.empty()) note_skipped(e, "use", parent_index);
                    return true;
                }
                const auto it = ids_.find(std::string(href.substr(1)));
                if (it == ids_.end()) return true;
                const pugi::xml_node target = it->second;
                // The target is being drawn already (it contains this use, or
                // an enclosing use chain leads back to it): a cycle, draw nothing.
                if (active_.count(target.internal_object()) || target == e) return true;
                if (use_depth + 1 > opt_.max_use_depth) {
                    return fail("use references nest deeper than " + std::to_string(opt_.max_use_depth) + " levels");
                }
                ctm = ctm * Matrix::translate(length_or(e, "x", parent_lc, Axis::X, 0.0),
                                              length_or(e, "y", parent_lc, Axis::Y, 0.0));
                f.next = target;
                f.single = true;
                f.use_depth = use_depth + 1;
                f.use_w = parse_length(e.attribute("width").value());
                f.use_h = parse_length(e.attribute("height").value());
                break;
            }
            case Category::Shape:
                // A hidden shape is not drawn, so not cut; its visible
                // siblings and children of hidden groups still are.
                if (style.hidden) return true;
                return emit_shape(e, name, style, lc, ctm, parent_node, use_depth, clip);
            case Category::Skip:
                return true;
        }

        const auto affine = to_affine(ctm);
        if (!affine) return true;  // transform overflows single precision: nothing drawable inside
        f.ctm = ctm;
        f.lc = lc;
        f.node = emit_group(e, *affine, parent_node);
        push(std::move(f));
        return true;
    }

    // Counts an element of `kind` that would be drawn but is not cut.
    void note_skipped(const pugi::xml_node& e, std::string_view kind, std::size_t parent_index) {
        if (kind.empty()) return;
        const Frame& parent = stack_[parent_index];
        const ComputedStyle style = compute_style(e, names_.local_name(e), sheet_, parent.style, parent.lc);
        if (style.display_none || style.hidden) return;
        sink_.skipped(kind);
    }

    // stroke-dasharray in user units: an odd list is repeated to an even one;
    // a list that adds up to nothing is a solid line.
    static std::vector<double> resolve_dash(const std::vector<Length>& dashes, const LengthContext& lc) {
        std::vector<double> out;
        double total = 0.0;
        for (const Length& l : dashes) {
            const double v = to_user(l, lc, Axis::Diagonal);
            if (!std::isfinite(v) || v < 0) return {};
            out.push_back(v);
            total += v;
        }
        if (!(total > 0) || !std::isfinite(total)) return {};
        if (out.size() % 2 == 1) out.insert(out.end(), out.begin(), out.end());
        return out;
    }

    // The commands of one basic shape or path element, in single precision,
    // appended to `commands`.
    void append_shape(const pugi::xml_node& e, std::string_view name, const LengthContext& lc,
                      std::vector<Command>& commands) {
        const std::size_t first = commands.size();
        std::vector<CommandD>& cmds = shape_;
        cmds.clear();
        if (name == "path") {
            const std::string_view d = e.attribute("d").value();
            // A long path is read into a list sized from its text at once
            // rather than grown by repeated copying; most commands take more
            // than 32 characters, and one that does not only costs a regrowth.
            const std::size_t want = first + d.size() / 32;
            if (want > commands.capacity()) commands.reserve(std::max(want, 2 * commands.capacity()));
            parse_path_data_single(d, commands);
        } else if (name == "rect") {
            append_rect(cmds, length_or(e, "x", lc, Axis::X, 0.0), length_or(e, "y", lc, Axis::Y, 0.0),
                        length_or(e, "width", lc, Axis::X, 0.0), length_or(e, "height", lc, Axis::Y, 0.0),
                        length_attr(e, "rx", lc, Axis::X), length_attr(e, "ry", lc, Axis::Y));
        } else if (name == "circle") {
            const double r = length_or(e, "r", lc, Axis::Diagonal, 0.0);
            append_ellipse(cmds, length_or(e, "cx", lc, Axis::X, 0.0), length_or(e, "cy", lc, Axis::Y, 0.0), r, r);
        } else if (name == "ellipse") {
            // A missing radius takes the other one ("auto").
            std::optional<double> rx = length_attr(e, "rx", lc, Axis::X);
            std::optional<double> ry = length_attr(e, "ry", lc, Axis::Y);
            if (!rx) rx = ry;
            if (!ry) ry = rx;
            append_ellipse(cmds, length_or(e, "cx", lc, Axis::X, 0.0), length_or(e, "cy", lc, Axis::Y, 0.0),
                           rx.value_or(0.0), ry.value_or(0.0));
        } else if (name == "line") {
            append_line(cmds, length_or(e, "x1", lc, Axis::X, 0.0), length_or(e, "y1", lc, Axis::Y, 0.0),
                        length_or(e, "x2", lc, Axis::X, 0.0), length_or(e, "y2", lc, Axis::Y, 0.0));
        } else {
            append_poly(cmds, e.attribute("points").value(), name == "polygon");
        }
        if (name != "path") to_float(cmds, commands);
    }

    bool emit_shape(const pugi::xml_node& e, std::string_view name, const ComputedStyle& style,
                    const LengthContext& lc, const Matrix& ctm, std::int32_t parent_node, std::size_t use_depth,
                    std::int32_t clip) {
        // The sink collects every path's commands in one list, so after the
        // first few shapes reading one allocates nothing.
        std::vector<Command>& commands = sink_.commands();
        const std::size_t first = commands.size();
        append_shape(e, name, lc, commands);
        const std::size_t count = commands.size() - first;
        if (count == 0) return true;
        const auto affine = to_affine(ctm);
        if (!affine) {
            commands.resize(first);
            return true;
        }
        if (use_depth > 0) {
            use_commands_ += count;
            if (use_commands_ > opt_.max_use_commands) {
                return fail("use references expand to more than " + std::to_string(opt_.max_use_commands) +
                            " path commands");
            }
        }
        if (sink_.wants_paint())
            sink_.stroke(resolve_paint(style.stroke, 1.0f, style.color), resolve_dash(style.stroke_dasharray, lc));
        sink_.shape(name, e.attribute("id").value(), parent_node);
        if (clip < 0) {
            sink_.path(*affine, first, resolve_fill(style));
        } else {
            sink_.clipped_path(*affine, first, resolve_fill(style), clip);
        }
        return true;
    }

public:
    std::vector<ClipRegion>& clips() { return clips_; }

private:
    // Counts clip shapes' commands against the same cap as use, so clip
    // paths referring to clip paths cannot multiply without bound.
    bool count_clip_commands(std::size_t n) {
        clip_commands_ += n;
        if (clip_commands_ > opt_.max_use_commands) {
            fail("clip paths expand to more than " + std::to_string(opt_.max_use_commands) + " path commands");
            return false;
        }
        return true;
    }

    // Bounding box, in e's user space, of what e draws (basic shapes and
    // paths, through groups and their transforms; use references are not
    // followed). False when it draws nothing.
    bool bounding_box(const pugi::xml_node& e, const LengthContext& lc, PointD& lo, PointD& hi) {
        lo = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        hi = {-lo.x, -lo.y};
        struct Item {
            pugi::xml_node node;
            Matrix m;
        };
        std::vector<Item> todo{{e, Matrix{}}};
        std::vector<Command> cmds;
        while (!todo.empty()) {
            const Item it = todo.back();
            todo.pop_back();
            const std::string_view name = names_.local_name(it.node);
            const Category cat = categorize(name);
            const ComputedStyle st = compute_style(it.node, name, sheet_, ComputedStyle{}, lc);
            if (st.display_none) continue;
            const Matrix m = it.node == e ? Matrix{} : it.m * st.transform;
            if (cat == Category::Shape) {
                cmds.clear();
                append_shape(it.node, name, lc, cmds);
                for (const Command& c : cmds) {
                    const int count = c.kind == CommandKind::Cubic ? 3 : c.kind == CommandKind::Quad ? 2
                                      : c.kind == CommandKind::Close ? 0 : 1;
                    // Control points bound the curve; close enough for a clip's unit box.
                    for (int k = 0; k < count; ++k) {
                        const double x = m.a * c.p[k].x + m.c * c.p[k].y + m.e;
                        const double y = m.b * c.p[k].x + m.d * c.p[k].y + m.f;
                        lo = {std::min(lo.x, x), std::min(lo.y, y)};
                        hi = {std::max(hi.x, x), std::max(hi.y, y)};
                    }
                }
            } else if (cat == Category::Container || cat == Category::Switch) {
                for (pugi::xml_node c = it.node.first_child(); c; c = c.next_sibling()) {
                    if (c.type() == pugi::node_element) todo.push_back({c, m});
                }
            }
        }
        return lo.x <= hi.x && lo.y <= hi.y;
    }

    // The region of clipPath `id` applied to element e whose user space is
    // `ctm`, intersected with `within`. A reference to nothing or to
    // something other than a clipPath is ignored, as if there were none. A
    // clip path that refers back to itself, directly or through its shapes,
    // lets nothing through. Sets error_ when a cap is exceeded.
    std::int32_t clip_region(const std::string& id, const pugi::xml_node& e, const Matrix& ctm, std::int32_t within,
                             const LengthContext& lc) {
        const auto it = ids_.find(id);
        if (it == ids_.end() || names_.local_name(it->second) != "clipPath") return within;
        const pugi::xml_node cp = it->second;
        const auto empty = [&] {
            ClipRegion none;
            none.within = within;
            clips_.push_back(std::move(none));
            return static_cast<std::int32_t>(clips_.size() - 1);
        };
        for (const void* open : open_clips_) {
            if (open == cp.internal_object()) return empty();
        }
        if (open_clips_.size() >= opt_.max_use_depth) {
            fail("clip paths nest deeper than " + std::to_string(opt_.max_use_depth) + " levels");
            return within;
        }
        const ComputedStyle cs = compute_style(cp, "clipPath", sheet_, ComputedStyle{}, lc);
        Matrix base = ctm * cs.transform;
        const bool bbox_units = trim(cp.attribute("clipPathUnits").value()) == "objectBoundingBox";
        if (bbox_units) {
            PointD lo, hi;
            if (!bounding_box(e, lc, lo, hi) || !(hi.x > lo.x) || !(hi.y > lo.y)) return empty();
            base = base * Matrix{hi.x - lo.x, 0, 0, hi.y - lo.y, lo.x, lo.y};
        }
        open_clips_.push_back(cp.internal_object());
        ClipRegion region;
        region.within = within;
        // A clip-path on the clip path itself narrows it further.
        if (!cs.clip_path.empty()) region.within = clip_region(cs.clip_path, e, ctm, within, lc);
        for (pugi::xml_node c = cp.first_child(); c && error_.empty(); c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            pugi::xml_node shape = c;
            std::string_view name = names_.local_name(c);
            const ComputedStyle child = compute_style(c, name, sheet_, cs, lc);
            Matrix m = base * child.transform;
            if (categorize(name) == Category::Use) {
                // A use in a clip path may only point at a shape.
                const std::string_view href = trim(href_of(c));
                const auto target = href.size() > 1 && href.front() == '#' ? ids_.find(std::string(href.substr(1)))
                                                                           : ids_.end();
                if (target == ids_.end()) continue;
                shape = target->second;
                name = names_.local_name(shape);
                if (categorize(name) != Category::Shape) continue;
                m = m * Matrix::translate(length_or(c, "x", lc, Axis::X, 0.0), length_or(c, "y", lc, Axis::Y, 0.0));
            } else if (categorize(name) != Category::Shape) {
                continue;  // text and everything else add no outline here
            }
            const ComputedStyle st = shape == c ? child : compute_style(shape, name, sheet_, child, lc);
            if (child.display_none || st.display_none || st.hidden) continue;
            if (shape != c) m = m * st.transform;
            const auto affine = to_affine(m);
            if (!affine) continue;
            ClipShape out;
            out.transform = *affine;
            out.rule = st.clip_evenodd ? FillRule::EvenOdd : FillRule::NonZero;
            append_shape(shape, name, lc, out.commands);
            if (out.commands.empty()) continue;
            if (!count_clip_commands(out.commands.size())) break;
            if (!st.clip_path.empty()) out.clip = clip_region(st.clip_path, shape, m, -1, lc);
            region.shapes.push_back(std::move(out));
        }
        open_clips_.pop_back();
        clips_.push_back(std::move(region));
        return static_cast<std::int32_t>(clips_.size() - 1);
    }

    std::optional<Fill> resolve_fill(const ComputedStyle& s) const { return resolve_paint(s.fill, s.fill_opacity, s.color); }

    // A paint as drawn: `current` stands in for currentColor.
    std::optional<Fill> resolve_paint(const Paint& paint, float opacity, const Rgba& current) const {
        Paint::Kind kind = paint.kind;
        Rgba color = paint.color;
        if (kind == Paint::Kind::Url) {
            const auto it = paint.url_id.empty() ? ids_.end() : ids_.find(paint.url_id);
            if (it != ids_.end() && is_paint_server(names_.local_name(it->second))) {
                return Fill{PaintKind::Other, Rgba{}, opacity};
            }
            // A reference that leads nowhere uses its fallback, or none.
            kind = paint.fallback;
            color = paint.fallback_color;
        }
        if (kind == Paint::Kind::None) return std::nullopt;
        if (kind == Paint::Kind::CurrentColor) color = current;
        Fill f;
        f.kind = PaintKind::Color;
        f.opacity = opacity * color.alpha;
        color.alpha = 1.0f;
        f.color = color;
        return f;
    }

    const ParseOptions& opt_;
    PathSink& sink_;
    Names names_;
    StyleSheet sheet_;
    std::unordered_map<std::string, pugi::xml_node> ids_;
    std::vector<Frame> stack_;
    std::unordered_set<const void*> active_;
    std::size_t use_elements_ = 0;
    std::size_t use_commands_ = 0;
    std::size_t shape_elements_ = 0;
    std::vector<CommandD> shape_;     // a basic shape in double precision
    std::vector<ClipRegion> clips_;   // only when clipping was asked for
    std::vector<const void*> open_clips_;  // clip paths being built, innermost last
    std::size_t clip_commands_ = 0;
    std::string error_;
};

// Line and column (1-based) of a byte offset.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::ptrdiff_t offset) {
    std::size_t line = 1, col = 1;
    const std::size_t end = offset < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

// The XML tree and its root element; false with a reason when the text is
// not an SVG document.
bool load_svg(std::string_view text, const ParseOptions& options, pugi::xml_document& xml, pugi::xml_node& root,
              std::string& error) {
    // The parser expands only the five predefined entities; those declared
    // in an internal subset are replaced here first, within the limits.
    std::string expanded;
    const EntityExpansion expansion = expand_internal_entities(text, options.entities, expanded, error);
    if (expansion == EntityExpansion::Failed) return false;
    if (expansion == EntityExpansion::Expanded) text = expanded;
    const pugi::xml_parse_result r = xml.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        const auto [line, col] = line_column(text, r.offset);
        error = "not well-formed XML at line " + std::to_string(line) + ", column " + std::to_string(col) +
                (expansion == EntityExpansion::Expanded ? " of the text with its entities expanded" : "") + ": " +
                r.description();
        return false;
    }
    root = xml.document_element();
    if (!root) {
        error = "no root element";
        return false;
    }
    if (Names(root).local_name(root) != "svg") {
        const std::string_view name = root.name();
        const std::size_t colon = name.find(':');
        if (name.substr(colon == std::string_view::npos ? 0 : colon + 1) == "svg") {
            error = "root element <" + std::string(name) + "> is not in the SVG namespace (" +
                    std::string(kSvgNamespace) + ")";
            return false;
        }
        error = "root element is <" + std::string(root.name()) + ">, not <svg>";
        return false;
    }
    return true;
}

}  // namespace

WalkResult walk_paths(std::string_view text, const ParseOptions& options, PathSink& sink) {
    WalkResult out;
    pugi::xml_document xml;
    pugi::xml_node root;
    if (!load_svg(text, options, xml, root, out.error)) return out;
    Walker walker(options, root, sink);
    if (!walker.run(root)) {
        out.error = walker.error();
        return out;
    }
    out.clips = std::move(walker.clips());
    out.ok = true;
    return out;
}

}  // namespace vexplot::svg
