// SPDX-License-Identifier: MIT
#include "core/svg/style.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "core/svg/number.h"
#include "core/svg/svg_types.h"

namespace vexplot::svg {
namespace {

// Only ASCII A to Z are folded; other bytes, including UTF-8 sequences, are copied unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// One declaration competing for a property, with its cascade key:
// importance, origin (0 presentation attribute, 1 style sheet, 2 style
// attribute), specificity, order.
struct Candidate {
    // name and value are views into strings owned elsewhere: the element's attributes, the sheet's
    // declarations and compute_style's local inline_decls.
    std::string_view name;
    std::string_view value;
    bool important = false;
    int origin = 0;
    std::uint32_t specificity = 0;
    std::size_t order = 0;

    // Tuples compare member by member, so importance decides first: an !important sheet
    // declaration beats a normal style="" one even though its origin is lower.
    auto key() const { return std::make_tuple(important, origin, specificity, order); }
};

// Accepts a plain number or a percentage, with nothing else after it; "150%" reads as 1.5 and is
// clamped to 1, "-0.2" is clamped to 0.
bool parse_opacity(std::string_view text, float& out) {
    text = trim(text);
    std::size_t pos = 0;
    double v = 0.0;
    if (scan_number(text, pos, v) != NumberScan::Ok) return false;
    if (pos < text.size() && text[pos] == '%') {
        ++pos;
        v /= 100.0;
    }
    if (pos != text.size()) return false;
    out = static_cast<float>(std::clamp(v, 0.0, 1.0));
    return true;
}

// A percentage is taken of the parent's size: "150%" under a parent of 16 gives 24. Other units
// are resolved with the context's font size replaced by the parent's, so font-relative units refer
// to the parent. Negative sizes are rejected.
bool parse_font_size(std::string_view text, const ComputedStyle& parent, const LengthContext& ctx, double& out) {
    const auto len = parse_length(text);
    if (!len || len->value < 0) return false;
    double v = 0.0;
    if (len->unit == LengthUnit::Percent) {
        v = parent.font_size * len->value / 100.0;
    } else {
        LengthContext c = ctx;
        c.font_size = parent.font_size;
        v = to_user(*len, c, Axis::Diagonal);
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// One coordinate of transform-origin: a length, or a keyword as a share of
// the reference box (the viewport, as for every SVG element without a CSS
// layout box).
struct OriginPart {
    enum Kind { Length, Horizontal, Vertical, Center } kind = Length;
    // share is 0 for left and top, 1 for right and bottom, and 0.5 for center.
    double share = 0.0;   // keywords: 0, 0.5 or 1 of the box
    svg::Length length;   // Length
};

// Keywords are matched case-insensitively; any other word must parse as a length.
bool parse_origin_part(std::string_view word, OriginPart& out) {
    const std::string low = lower(word);
    if (low == "left" || low == "right") {
        out = {OriginPart::Horizontal, low == "left" ? 0.0 : 1.0, {}};
        return true;
    }
    if (low == "top" || low == "bottom") {
        out = {OriginPart::Vertical, low == "top" ? 0.0 : 1.0, {}};
        return true;
    }
    if (low == "center") {
        out = {OriginPart::Center, 0.5, {}};
        return true;
    }
    const auto len = parse_length(word);
    if (!len) return false;
    out = {OriginPart::Length, 0.0, *len};
    return true;
}

// transform-origin: one to three words; a third (z) is ignored. Keywords
// may come in either order ("top left"); a single value leaves the other
// coordinate centred.
bool parse_transform_origin(std::string_view text, const LengthContext& ctx, PointD& out) {
    OriginPart parts[3];
    std::size_t n = 0;
    std::size_t i = 0;
    // Splits on white space; a fourth word or a word that is neither keyword nor length rejects
    // the whole value.
    while (i < text.size()) {
        while (i < text.size() && is_wsp(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !is_wsp(text[j])) ++j;
        if (j == i) break;
        if (n == 3 || !parse_origin_part(text.substr(i, j - i), parts[n])) return false;
        ++n;
        i = j;
    }
    if (n == 0) return false;
    OriginPart x = parts[0];
    // y starts centred, so a single horizontal or length value leaves the vertical coordinate at
    // the middle of the box.
    OriginPart y{OriginPart::Center, 0.5, {}};
    if (n == 1) {
        // A lone vertical keyword belongs to y: "top" gives x centred and y at share 0.
        if (x.kind == OriginPart::Vertical) std::swap(x, y);
    } else {
        y = parts[1];
        // Puts keywords on their axes: "top left" and "top center" swap to x = left or center and
        // y = top.
        if (x.kind == OriginPart::Vertical || y.kind == OriginPart::Horizontal) std::swap(x, y);
        // Only a length may stand in the third (z) position.
        if (n == 3 && parts[2].kind != OriginPart::Length) return false;
    }
    // Catches pairs that no swap can fix: "left right" swaps to x = right, y = left, and y is
    // still horizontal.
    if (x.kind == OriginPart::Vertical || y.kind == OriginPart::Horizontal) return false;
    const auto resolve = [&](const OriginPart& p, Axis axis) {
        if (p.kind == OriginPart::Length) return to_user(p.length, ctx, axis);
        // Keyword shares scale the viewport size on their axis, e.g. "right" over a 200-wide
        // viewport gives x = 200.
        return p.share * (axis == Axis::X ? ctx.viewport_w : ctx.viewport_h);
    };
    out = {resolve(x, Axis::X), resolve(y, Axis::Y)};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// The only properties compute_style reads, from presentation attributes and from the cascade
// alike; apply is run once for each.
constexpr const char* kProperties[] = {"fill",      "fill-opacity",     "color",     "display",  "visibility",
                                       "font-size", "transform",        "transform-origin",    "clip-path",
                                       "clip-rule", "stroke",           "stroke-dasharray"};

// A stroke-dasharray list: lengths or percentages, none negative, separated
// by commas or white space. False for anything else (the declaration is then
// dropped as invalid).
bool parse_dasharray(std::string_view text, std::vector<Length>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (is_wsp(text[i]) || text[i] == ',')) ++i;
        std::size_t j = i;
        while (j < text.size() && !is_wsp(text[j]) && text[j] != ',') ++j;
        if (j == i) break;
        const auto len = parse_length(text.substr(i, j - i));
        // The negated test also rejects a NaN value.
        if (!len || !(len->value >= 0)) return false;
        out.push_back(*len);
        i = j;
    }
    // An empty or blank list counts as invalid.
    return !out.empty();
}

// The id of a clip-path value url(#id); false for anything else.
bool parse_clip_reference(std::string_view text, std::string& id) {
    text = trim(text);
    // For empty text the prefix test fails first, so back() is never read on an empty view.
    if (lower(text.substr(0, 4)) != "url(" || text.back() != ')') return false;
    std::string_view ref = trim(text.substr(4, text.size() - 5));
    if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front()) {
        ref = trim(ref.substr(1, ref.size() - 2));
    }
    // The reference must be "#" plus at least one character.
    if (ref.size() < 2 || ref.front() != '#') return false;
    id = std::string(ref.substr(1));
    return true;
}

}  // namespace

// none and currentcolor are matched case-insensitively; a url() value may be followed by a
// fallback; anything else must parse as a colour.
bool parse_paint(std::string_view text, Paint& out) {
    text = trim(text);
    const std::string low = lower(text);
    if (low == "none") {
        out = Paint{};
        out.kind = Paint::Kind::None;
        return true;
    }
    if (low == "currentcolor") {
        out = Paint{};
        out.kind = Paint::Kind::CurrentColor;
        return true;
    }
    if (low.rfind("url(", 0) == 0) {
        // The reference ends at the first ')'; whatever follows is the fallback.
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos) return false;
        std::string_view ref = trim(text.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front()) {
            ref = trim(ref.substr(1, ref.size() - 2));
        }
        Paint p;
        p.kind = Paint::Kind::Url;
        // Only references into this document can resolve; others fall back.
        if (!ref.empty() && ref.front() == '#') p.url_id = std::string(ref.substr(1));
        const std::string_view rest = trim(text.substr(close + 1));
        if (!rest.empty()) {
            Paint fb;
            // The fallback must itself be a valid paint but not another url(), so "url(#a)
            // url(#b)" is rejected as a whole.
            if (!parse_paint(rest, fb) || fb.kind == Paint::Kind::Url) return false;
            p.fallback = fb.kind;
            p.fallback_color = fb.color;
        }
        out = std::move(p);
        return true;
    }
    const auto c = parse_color(text);
    if (!c) return false;
    out = Paint{};
    out.kind = Paint::Kind::Color;
    out.color = *c;
    return true;
}

// Collects every declaration for the listed properties from the three origins, sorts them by
// cascade key with the winner first, then takes the first valid value for each property.
ComputedStyle compute_style(const pugi::xml_node& element, std::string_view local_name, const StyleSheet& sheet,
                            const ComputedStyle& parent, const LengthContext& ctx) {
    std::vector<Candidate> cands;
    for (const char* prop : kProperties) {
        const pugi::xml_attribute a = element.attribute(prop);
        // Attributes are never important and all share specificity 0 and order 0; ties are
        // harmless because each attribute has a different name.
        if (a) cands.push_back({prop, a.value(), false, 0, 0, 0});
    }
    std::vector<MatchedDeclaration> matched;
    const std::string_view id = element.attribute("id").value();
    sheet.match(local_name, id, element.attribute("class").value(), matched);
    for (const MatchedDeclaration& m : matched) {
        cands.push_back({m.declaration->name, m.declaration->value, m.declaration->important, 1, m.specificity, m.order});
    }
    const std::vector<Declaration> inline_decls = parse_declarations(element.attribute("style").value());
    for (std::size_t i = 0; i < inline_decls.size(); ++i) {
        const Declaration& d = inline_decls[i];
        // The position inside style="" is the order key, so a later duplicate declaration sorts
        // ahead of an earlier one.
        cands.push_back({d.name, d.value, d.important, 2, 0, i});
    }
    // Sorting in descending key order puts the winning candidate first; apply can therefore stop
    // at the first valid one.
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.key() > b.key(); });

    // Starting from a copy of the parent makes the inherited properties default to the parent's
    // values; the non-inherited ones are reset to their initial values.
    ComputedStyle s = parent;
    s.display_none = false;
    s.transform = Matrix{};
    s.clip_path.clear();
    // Stays at 0,0 unless a transform-origin declaration is accepted.
    PointD origin;
    const auto apply = [&](std::string_view prop) {
        for (const Candidate& c : cands) {
            if (c.name != prop) continue;
            const std::string low = lower(trim(c.value));
            // display, transform, transform-origin and clip-path are not inherited: unset means initial for them.
            const bool inherited =
                prop != "display" && prop != "transform" && prop != "transform-origin" && prop != "clip-path";
            // unset behaves as inherit for inherited properties and as initial for the others.
            const bool inherit = low == "inherit" || (low == "unset" && inherited);
            const bool initial = low == "initial" || (low == "unset" && !inherited);
            if (prop == "fill") {
                if (inherit) { s.fill = parent.fill; return; }
                if (initial) { s.fill = Paint{}; return; }
                if (parse_paint(c.value, s.fill)) return;
            } else if (prop == "fill-opacity") {
                if (inherit) { s.fill_opacity = parent.fill_opacity; return; }
                if (initial) { s.fill_opacity = 1.0f; return; }
                if (parse_opacity(c.value, s.fill_opacity)) return;
            } else if (prop == "color") {
                // currentcolor on color itself refers to the parent's colour.
                if (inherit || low == "currentcolor") { s.color = parent.color; return; }
                if (initial) { s.color = Rgba{}; return; }
                if (const auto col = parse_color(c.value)) { s.color = *col; return; }
            } else if (prop == "display") {
                if (inherit) { s.display_none = parent.display_none; return; }
                // Every value other than "none", including initial and unset, shows the element.
                s.display_none = low == "none";
                return;
            } else if (prop == "visibility") {
                if (inherit) { s.hidden = parent.hidden; return; }
                if (initial || low == "visible") { s.hidden = false; return; }
                if (low == "hidden" || low == "collapse") { s.hidden = true; return; }
            } else if (prop == "transform") {
                // The attribute has always been read as a transform list only.
                if (c.origin != 0 && inherit) { s.transform = parent.transform; return; }
                // Returning here keeps the identity transform set above.
                if (c.origin != 0 && initial) return;
                // The attribute has the SVG list syntax; style sheets and
                // style="" the CSS one, which wins over the attribute.
                const std::optional<Matrix> m =
                    c.origin == 0 ? parse_transform_list(c.value) : parse_css_transform(c.value, ctx);
                if (m) { s.transform = *m; return; }
            } else if (prop == "transform-origin") {
                if (initial || inherit) return;  // the initial "0 0"
                if (parse_transform_origin(c.value, ctx, origin)) return;
            } else if (prop == "clip-path") {
                if (initial || inherit || low == "none") return;
                if (parse_clip_reference(c.value, s.clip_path)) return;
            } else if (prop == "clip-rule") {
                if (inherit) { s.clip_evenodd = parent.clip_evenodd; return; }
                if (initial || low == "nonzero") { s.clip_evenodd = false; return; }
                if (low == "evenodd") { s.clip_evenodd = true; return; }
            } else if (prop == "stroke") {
                if (inherit) { s.stroke = parent.stroke; return; }
                // The initial stroke is none, while the initial fill is a default-constructed
                // Paint.
                if (initial) { s.stroke = Paint{Paint::Kind::None}; return; }
                if (parse_paint(c.value, s.stroke)) return;
            } else if (prop == "stroke-dasharray") {
                if (inherit) { s.stroke_dasharray = parent.stroke_dasharray; return; }
                if (initial || low == "none") { s.stroke_dasharray.clear(); return; }
                std::vector<Length> dashes;
                if (parse_dasharray(c.value, dashes)) { s.stroke_dasharray = std::move(dashes); return; }
            } else if (prop == "font-size") {
                if (inherit) { s.font_size = parent.font_size; return; }
                // 16 is the initial font size used here.
                if (initial) { s.font_size = 16.0; return; }
                if (parse_font_size(c.value, parent, ctx, s.font_size)) return;
            }
            // An invalid value is dropped; the next declaration in the cascade applies.
        }
    };
    // Properties do not depend on one another here: font-size reads only the parent's size, and
    // transform-origin is combined with the transform only after all of them are applied.
    for (const char* prop : kProperties) apply(prop);
    // The origin moves the transform's fixed point; "0 0", the initial
    // value, leaves it as written.
    if (origin.x != 0.0 || origin.y != 0.0) {
        s.transform = Matrix::translate(origin.x, origin.y) * s.transform * Matrix::translate(-origin.x, -origin.y);
    }
    return s;
}

}  // namespace vexplot::svg
