// SPDX-License-Identifier: MIT
#include "core/svg/css.h"

#include <algorithm>

#include "core/svg/number.h"

namespace vexplot::svg {
namespace {

// Bytes 0x80 and above count as identifier characters, so UTF-8 class and element names are read
// whole without decoding.
bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Splits at `sep` outside parentheses and quotes.
std::vector<std::string_view> split_top_level(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            // A backslash inside quotes skips the next character, so an escaped quote does not end
            // the string.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray ')' is ignored rather than taking depth below zero, which would hide every
            // later separator.
            if (depth > 0) --depth;
        } else if (c == sep && depth == 0) {
            parts.push_back(s.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    // The tail is always pushed, so empty input gives one empty part and a trailing separator
    // gives an empty last part. Callers drop these: there is no colon and no valid selector in
    // them.
    parts.push_back(s.substr(begin));
    return parts;
}

std::string strip_comments(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
            out.push_back(' ');
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// Index just past the block whose '{' is at open (or size() if unbalanced).
std::size_t skip_block(std::string_view s, std::size_t open) {
    // depth counts nested braces from the opening one, so the result is just past the matching
    // '}', with quoted braces not counted: for "{a{b}c}" at 0 it returns 7.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return i + 1;
        }
    }
    return s.size();
}

}  // namespace

// Comments are stripped and the text is split at ';' outside quotes and parentheses, so a value
// like url(a;b) stays whole. The name ends at the first colon, so values may contain colons, and
// parts without any colon are skipped.
std::vector<Declaration> parse_declarations(std::string_view text) {
    std::vector<Declaration> out;
    if (trim(text).empty()) return out;
    const std::string clean = strip_comments(text);
    for (std::string_view part : split_top_level(clean, ';')) {
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(part.substr(0, colon));
        std::string_view value = trim(part.substr(colon + 1));
        if (name.empty()) continue;
        bool important = false;
        // The last '!' decides: the word after it must be "important" in any case and with any
        // spacing. For example "red ! IMPORTANT" gives value "red" and important true; any other
        // '!' text stays in the value.
        const std::size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && lower(trim(value.substr(bang + 1))) == "important") {
            important = true;
            value = trim(value.substr(0, bang));
        }
        // A declaration with no value is dropped even if marked important; the name is lowered but
        // the value keeps its case.
        if (value.empty()) continue;
        out.push_back({lower(name), std::string(value), important});
    }
    return out;
}

// out is reset first, so on false it holds an empty selector. The accepted form is an optional '*'
// or type name followed by any chain of .class and #id. A space, '>', '[' or ':' anywhere reaches
// the non-'.'/'#' check and fails.
bool parse_selector(std::string_view text, Selector& out) {
    text = trim(text);
    out = Selector{};
    if (text.empty()) return false;
    std::size_t i = 0;
    std::uint32_t ids = 0, classes = 0, types = 0;
    if (text[0] == '*') {
        i = 1;
    } else if (is_ident_char(text[0])) {
        while (i < text.size() && is_ident_char(text[i])) ++i;
        out.type = std::string(text.substr(0, i));
        types = 1;
    }
    while (i < text.size()) {
        const char c = text[i];
        if (c != '.' && c != '#') return false;
        std::size_t j = i + 1;
        while (j < text.size() && is_ident_char(text[j])) ++j;
        if (j == i + 1) return false;
        const std::string name(text.substr(i + 1, j - i - 1));
        if (c == '.') {
            out.classes.push_back(name);
            ++classes;
        } else {
            if (!out.id.empty() && out.id != name) return false;  // can never match
            out.id = name;
            ++ids;
        }
        i = j;
    }
    // Each count is capped at 999 so the three fields cannot carry into each other: path.cut#a
    // gives 1*1000000 + 1*1000 + 1 = 1001001. The maximum, 999999999, fits in 32 bits. A repeated
    // #a counts twice.
    out.specificity = std::min<std::uint32_t>(ids, 999) * 1000000u + std::min<std::uint32_t>(classes, 999) * 1000u +
                      std::min<std::uint32_t>(types, 999);
    return true;
}

void StyleSheet::add(std::string_view css_text) {
    const std::string css = strip_comments(css_text);
    const std::string_view s = css;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (is_wsp(s[i]) || s[i] == ';')) ++i;
        if (s.compare(i, 4, "<!--") == 0) { i += 4; continue; }
        if (s.compare(i, 3, "-->") == 0) { i += 3; continue; }
        if (i >= s.size()) break;
        if (s[i] == '@') {
            // At-rules (@import, @media, @font-face...) carry nothing we use.
            std::size_t j = i;
            while (j < s.size() && s[j] != ';' && s[j] != '{') ++j;
            // An at-rule with a block is skipped together with its nested braces; one without a
            // block is skipped up to and past its ';'.
            i = (j < s.size() && s[j] == '{') ? skip_block(s, j) : j + 1;
            continue;
        }
        const std::size_t open = s.find('{', i);
        if (open == std::string_view::npos) break;
        const std::size_t after = skip_block(s, open);
        // close is the matching '}' when the block is balanced; for an unbalanced block the body
        // runs to the end of the text.
        const std::size_t close = after > open + 1 && after <= s.size() && s[after - 1] == '}' ? after - 1 : after;
        const std::string_view prelude = s.substr(i, open - i);
        const std::string_view body = s.substr(open + 1, close - open - 1);
        i = after;
        std::vector<Declaration> decls = parse_declarations(body);
        if (decls.empty()) continue;
        // The block index is fixed before the loop and the declarations are stored only once, at
        // the first valid selector. So every selector of a comma list shares one block, and a list
        // with no valid selector stores nothing.
        std::size_t block = blocks_.size();
        bool used = false;
        for (std::string_view sel_text : split_top_level(prelude, ',')) {
            Selector sel;
            if (!parse_selector(sel_text, sel)) continue;
            if (!used) {
                blocks_.push_back(std::move(decls));
                used = true;
            }
            // order is the rule's index in rules_, which only grows across add calls, so a later
            // rule always has a higher order for the cascade.
            rules_.push_back({std::move(sel), block, rules_.size()});
            index(rules_.size() - 1);
        }
    }
}

// Files each rule under exactly one bucket, by its strongest condition: id, else first class, else
// type, else universal. match looks up every bucket an element could use and rechecks all
// conditions, so a rule like .a.b is found once, through "a".
void StyleSheet::index(std::size_t r) {
    const Selector& sel = rules_[r].selector;
    if (!sel.id.empty()) by_id_[sel.id].push_back(r);
    else if (!sel.classes.empty()) by_class_[sel.classes.front()].push_back(r);
    else if (!sel.type.empty()) by_type_[sel.type].push_back(r);
    else universal_.push_back(r);
}

void StyleSheet::match(std::string_view type, std::string_view id, std::string_view class_attr,
                       std::vector<MatchedDeclaration>& out) const {
    if (rules_.empty()) return;
    std::vector<std::string_view> classes;
    for (std::size_t i = 0; i < class_attr.size();) {
        while (i < class_attr.size() && is_wsp(class_attr[i])) ++i;
        std::size_t j = i;
        while (j < class_attr.size() && !is_wsp(class_attr[j])) ++j;
        if (j > i) classes.push_back(class_attr.substr(i, j - i));
        i = j;
    }
    const auto has_class = [&](const std::string& c) {
        return std::find(classes.begin(), classes.end(), std::string_view(c)) != classes.end();
    };
    // A bucket proves only one condition, so type, id and every class are checked again here. Only
    // then are the rule's declarations emitted with its specificity and order.
    const auto consider = [&](const std::vector<std::size_t>& list) {
        for (std::size_t r : list) {
            const Rule& rule = rules_[r];
            const Selector& sel = rule.selector;
            if (!sel.type.empty() && sel.type != type) continue;
            if (!sel.id.empty() && sel.id != id) continue;
            if (!std::all_of(sel.classes.begin(), sel.classes.end(), has_class)) continue;
            for (const Declaration& d : blocks_[rule.decls]) out.push_back({&d, sel.specificity, rule.order});
        }
    };
    const auto lookup = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& map,
                            std::string_view key) {
        const auto it = map.find(std::string(key));
        if (it != map.end()) consider(it->second);
    };
    // Rules with an id are filed only under by_id_, so an element without an id never needs that
    // bucket.
    if (!id.empty()) lookup(by_id_, id);
    // A class listed twice must not match its rules twice.
    std::vector<std::string_view> seen;
    for (std::string_view c : classes) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        lookup(by_class_, c);
    }
    lookup(by_type_, type);
    consider(universal_);
}

}  // namespace vexplot::svg
