// SPDX-License-Identifier: MIT
// The small part of CSS that SVG files use for geometry and fill: style
// sheets with type, class, id and universal selectors (and compounds of
// them, such as path.cut#a), declaration blocks, !important.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexplot::svg {

struct Declaration {
    std::string name;   // lower case
    std::string value;  // trimmed, without "!important"
    bool important = false;
};

// The inside of a style="" attribute or of a rule's braces.
std::vector<Declaration> parse_declarations(std::string_view text);

struct Selector {
    std::string type;  // empty: any element
    std::string id;    // empty: no id condition
    std::vector<std::string> classes;
    std::uint32_t specificity = 0;  // ids, classes, types in decreasing weight
};

// Returns false for selectors this reader does not support (combinators,
// attribute selectors, pseudo-classes); rules with them are skipped.
bool parse_selector(std::string_view text, Selector& out);

// What a rule applies to one element, with the keys of the cascade.
struct MatchedDeclaration {
    const Declaration* declaration = nullptr;
    std::uint32_t specificity = 0;
    std::size_t order = 0;  // rule order in the document
};

class StyleSheet {
public:
    // Appends the rules of one <style> element; later rules win ties.
    void add(std::string_view css);
    bool empty() const { return rules_.empty(); }
    std::size_t rule_count() const { return rules_.size(); }

    // All declarations of rules matching an element, in no particular order.
    void match(std::string_view type, std::string_view id, std::string_view class_attr,
               std::vector<MatchedDeclaration>& out) const;

private:
    struct Rule {
        Selector selector;
        std::size_t decls = 0;  // index into blocks_
        std::size_t order = 0;
    };
    void index(std::size_t rule);

    std::vector<std::vector<Declaration>> blocks_;
    std::vector<Rule> rules_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_id_, by_class_, by_type_;
    std::vector<std::size_t> universal_;
};

}  // namespace vexplot::svg
