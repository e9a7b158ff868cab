// SPDX-License-Identifier: MIT
// General entities of a document's internal DTD subset, expanded in the
// text before the XML parser sees it (the parser itself expands only the
// five predefined entities). Drawing programs declare shared markup and
// namespace URIs this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexplot::svg {

struct EntityLimits {
    // What the references may add to the text, in bytes, and how many
    // references may be replaced in all (entities that expand to nothing
    // must not take unbounded time either).
    std::size_t max_bytes = std::size_t{16} << 20;
    std::size_t max_references = 1'000'000;
    std::size_t max_depth = 64;  // entities referring to entities
};

enum class EntityExpansion {
    None,      // no internal general entity declared: use the text as it is
    Expanded,  // `out` holds the text with the references replaced
    Failed,    // `error` says why (a cap exceeded, an entity referring to itself)
};

// Replaces references to internally declared general entities in content
// and attribute values (not in comments, CDATA sections, processing
// instructions or the DTD). References to undeclared or external entities
// are left as written; external entities are never loaded.
EntityExpansion expand_internal_entities(std::string_view text, const EntityLimits& limits, std::string& out,
                                         std::string& error);

}  // namespace vexplot::svg
