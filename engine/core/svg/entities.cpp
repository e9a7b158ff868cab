// SPDX-License-Identifier: MIT
#include "core/svg/entities.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vexplot::svg {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool starts(std::string_view s, std::size_t i, std::string_view with) { return s.compare(i, with.size(), with) == 0; }

void skip_space(std::string_view s, std::size_t& i) {
    while (i < s.size() && is_space(s[i])) ++i;
}

std::string_view read_name(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    if (i < s.size() && is_name_start(s[i])) {
        ++i;
        while (i < s.size() && is_name_char(s[i])) ++i;
    }
    return s.substr(start, i - start);
}

// Index just past `end` searched from i, or npos.
std::size_t past(std::string_view s, std::size_t i, std::string_view end) {
    const std::size_t at = s.find(end, i);
    return at == std::string_view::npos ? at : at + end.size();
}

// A quoted literal at i; false when there is none.
bool read_quoted(std::string_view s, std::size_t& i, std::string_view& value) {
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return false;
    const std::size_t close = s.find(s[i], i + 1);
    if (close == std::string_view::npos) return false;
    value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
}

// From i to just past the '>' that ends a markup declaration, over quoted
// literals; false when the text ends first.
bool skip_past_declaration(std::string_view s, std::size_t& i) {
    while (i < s.size() && s[i] != '>') {
        std::string_view literal;
        if (s[i] == '"' || s[i] == '\'') {
            if (!read_quoted(s, i, literal)) return false;
        } else {
            ++i;
        }
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Character references in an entity's literal are replaced where it is
// declared, as XML does, so "&#60;rect/>" declares markup. Anything else,
// entity references included, stays for the place of use.
std::string decode_character_references(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '&' && i + 2 < v.size() && v[i + 1] == '#') {
            std::size_t j = i + 2;
            const bool hex = j < v.size() && v[j] == 'x';
            if (hex) ++j;
            std::uint32_t cp = 0;
            const std::size_t digits = j;
            for (; j < v.size() && j - digits < 8; ++j) {
                const char c = v[j];
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (j > digits && j < v.size() && v[j] == ';' && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                append_utf8(out, cp);
                i = j;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

struct Subset {
    std::size_t end = 0;  // just past the DOCTYPE's '>'
    std::unordered_map<std::string, std::string> entities;
};

// The document type declaration after the prolog and its internal general
// entities; false when there is none or it cannot be read (the XML parser
// then judges the text as it always did).
bool read_doctype(std::string_view s, Subset& out) {
    std::size_t i = 0;
    if (starts(s, 0, "\xEF\xBB\xBF")) i = 3;
    for (;;) {
        skip_space(s, i);
        if (starts(s, i, "<?")) {
            i = past(s, i + 2, "?>");
        } else if (starts(s, i, "<!--")) {
            i = past(s, i + 4, "-->");
        } else {
            break;
        }
        if (i == std::string_view::npos) return false;
    }
    if (!starts(s, i, "<!DOCTYPE")) return false;
    i += 9;
    // Name and external identifier, up to the internal subset or the end.
    while (i < s.size() && s[i] != '[' && s[i] != '>') {
        std::string_view literal;
        if (s[i] == '"' || s[i] == '\'') {
            if (!read_quoted(s, i, literal)) return false;
        } else {
            ++i;
        }
    }
    if (i >= s.size()) return false;
    if (s[i] == '[') {
        ++i;
        for (;;) {
            skip_space(s, i);
            if (i >= s.size()) return false;
            if (s[i] == ']') {
                ++i;
                break;
            }
            if (starts(s, i, "<!--")) {
                i = past(s, i + 4, "-->");
            } else if (starts(s, i, "<?")) {
                i = past(s, i + 2, "?>");
            } else if (starts(s, i, "<!ENTITY") && i + 8 < s.size() && is_space(s[i + 8])) {
                i += 8;
                skip_space(s, i);
                bool parameter = false;
                if (i < s.size() && s[i] == '%') {
                    parameter = true;
                    ++i;
                    skip_space(s, i);
                }
                const std::string_view name = read_name(s, i);
                if (name.empty()) return false;
                skip_space(s, i);
                std::string_view value;
                const bool internal = read_quoted(s, i, value);
                // External entities (SYSTEM or PUBLIC) are never loaded; their
                // references stay as written.
                if (!skip_past_declaration(s, i)) return false;
                // The first declaration of a name is binding.
                if (internal && !parameter && !out.entities.count(std::string(name))) {
                    out.entities.emplace(std::string(name), decode_character_references(value));
                }
                continue;
            } else if (starts(s, i, "<!")) {
                // ELEMENT, ATTLIST, NOTATION: skipped, quotes respected.
                i += 2;
                if (!skip_past_declaration(s, i)) return false;
                continue;
            } else if (s[i] == '%') {
                i = past(s, i, ";");
            } else {
                return false;
            }
            if (i == std::string_view::npos) return false;
        }
        skip_space(s, i);
    }
    if (i >= s.size() || s[i] != '>') return false;
    out.end = i + 1;
    return true;
}

class Expander {
public:
    Expander(const Subset& subset, const EntityLimits& limits, std::size_t base, std::string& out)
        : subset_(subset), limits_(limits), out_(out), cap_(base + limits.max_bytes) {}

    const std::string& error() const { return error_; }

    // Markup and character data: tags are copied with their attribute
    // values expanded, references in character data replaced by their
    // (recursively expanded) markup.
    bool content(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '<') {
                std::size_t end = std::string_view::npos;
                if (starts(s, i, "<!--")) end = past(s, i + 4, "-->");
                else if (starts(s, i, "<![CDATA[")) end = past(s, i + 9, "]]>");
                else if (starts(s, i, "<?")) end = past(s, i + 2, "?>");
                else if (starts(s, i, "<!")) end = past(s, i + 2, ">");
                else {
                    if (!tag(s, i)) return false;
                    continue;
                }
                if (end == std::string_view::npos) end = s.size();
                if (!put(s.substr(i, end - i))) return false;
                i = end;
            } else if (c == '&') {
                if (!reference(s, i, false)) return false;
            } else {
                const std::size_t next = s.find_first_of("<&", i);
                const std::size_t end = next == std::string_view::npos ? s.size() : next;
                if (!put(s.substr(i, end - i))) return false;
                i = end;
            }
        }
        return true;
    }

private:
    bool put(std::string_view text) {
        if (out_.size() + text.size() > cap_) return too_large();
        out_.append(text);
        return true;
    }

    bool too_large() {
        error_ = "entity references expand to more than " + std::to_string(limits_.max_bytes) + " bytes";
        return false;
    }

    // A start or end tag at s[i] == '<', up to its '>' (one inside a
    // quoted value does not end it).
    bool tag(std::string_view s, std::size_t& i) {
        std::size_t copied = i;  // first character not yet copied
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != '>') {
            const char q = s[j];
            if (q != '"' && q != '\'') {
                ++j;
                continue;
            }
            if (!put(s.substr(copied, j + 1 - copied))) return false;  // up to the opening quote
            const std::size_t close = s.find(q, j + 1);
            const std::size_t end = close == std::string_view::npos ? s.size() : close;
            if (!attribute(s.substr(j + 1, end - j - 1), q)) return false;
            copied = end;  // the closing quote goes out with what follows
            j = close == std::string_view::npos ? s.size() : close + 1;
        }
        const std::size_t end = j < s.size() ? j + 1 : s.size();
        if (!put(s.substr(copied, end - copied))) return false;
        i = end;
        return true;
    }

    // An attribute value delimited by `quote`: references replaced; text
    // that came from an entity has its quotes and '<' escaped so it stays
    // inside the value.
    bool attribute(std::string_view v, char quote, bool from_entity = false) {
        std::size_t i = 0;
        while (i < v.size()) {
            if (v[i] == '&') {
                if (!reference(v, i, true, quote)) return false;
                continue;
            }
            const std::size_t next = v.find('&', i);
            const std::size_t end = next == std::string_view::npos ? v.size() : next;
            if (!from_entity) {
                if (!put(v.substr(i, end - i))) return false;
            } else {
                for (std::size_t k = i; k < end; ++k) {
                    const char c = v[k];
                    const std::string_view escaped = c == '<'     ? std::string_view("&lt;")
                                                     : c == '"'   ? std::string_view("&quot;")
                                                     : c == '\''  ? std::string_view("&apos;")
                                                                  : std::string_view(&v[k], 1);
                    if (!put(escaped)) return false;
                }
            }
            i = end;
        }
        return true;
    }

    // A reference at s[i] == '&'. Declared entities are replaced; character
    // references, the predefined entities and unknown names are copied.
    bool reference(std::string_view s, std::size_t& i, bool in_attribute, char quote = '"') {
        std::size_t j = i + 1;
        const std::string_view name = read_name(s, j);
        const auto it = name.empty() || j >= s.size() || s[j] != ';' ? subset_.entities.end()
                                                                     : subset_.entities.find(std::string(name));
        if (it == subset_.entities.end()) {
            if (!put(s.substr(i, 1))) return false;
            ++i;
            return true;
        }
        i = j + 1;
        if (++references_ > limits_.max_references) {
            error_ = "entity references expand to more than " + std::to_string(limits_.max_references) +
                     " references";
            return false;
        }
        for (const std::string* open : open_) {
            if (open == &it->first) {
                error_ = "entity '" + it->first + "' refers to itself";
                return false;
            }
        }
        if (open_.size() >= limits_.max_depth) {
            error_ = "entity references nest deeper than " + std::to_string(limits_.max_depth) + " levels";
            return false;
        }
        open_.push_back(&it->first);
        const bool ok = in_attribute ? attribute(it->second, quote, true) : content(it->second);
        open_.pop_back();
        return ok;
    }

    const Subset& subset_;
    const EntityLimits& limits_;
    std::string& out_;
    std::size_t cap_;
    std::size_t references_ = 0;
    std::vector<const std::string*> open_;
    std::string error_;
};

}  // namespace

EntityExpansion expand_internal_entities(std::string_view text, const EntityLimits& limits, std::string& out,
                                         std::string& error) {
    // Cheap test first: almost no document has an internal subset.
    if (text.find("<!ENTITY") == std::string_view::npos) return EntityExpansion::None;
    Subset subset;
    if (!read_doctype(text, subset) || subset.entities.empty()) return EntityExpansion::None;
    out.clear();
    out.reserve(text.size());
    out.append(text.substr(0, subset.end));
    Expander expander(subset, limits, text.size(), out);
    if (!expander.content(text.substr(subset.end))) {
        error = expander.error();
        out.clear();
        return EntityExpansion::Failed;
    }
    return EntityExpansion::Expanded;
}

}  // namespace vexplot::svg
