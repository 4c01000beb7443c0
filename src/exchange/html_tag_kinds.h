#pragma once

// What the HTML parser's tree construction needs to know of a tag name: which of its groups the
// tag belongs to (special, formatting, scope boundaries, implied end tags and the like), as the
// parser of the Debian build defines them. Names it does not know share one identity.

#include <cstdint>
#include <string_view>

namespace pagewell::exchange::page_model {

enum TagKind : std::uint32_t {
    KNOWN = 1u << 0,         // the parser has a tag for the name; all other names share one
    SPECIAL = 1u << 1,       // stops searches for list items, furthest blocks and end tags
    FORMATTING = 1u << 2,    // kept in the list of formatting elements
    SCOPE = 1u << 3,         // bounds the default scope (and the list-item and button scopes)
    LIST_SCOPE = 1u << 4,    // bounds the list-item scope as well
    BUTTON_SCOPE = 1u << 5,  // bounds the button scope as well
    TABLE_SCOPE = 1u << 6,   // bounds the table scope
    IMPLIED_END = 1u << 7,   // closed where end tags are implied
    ALL_IMPLIED = 1u << 8,   // closed where all end tags are implied (closing a template)
    HEADING = 1u << 9,
    BLOCK = 1u << 10,        // closes an open paragraph when it starts; its end tag needs scope
    TABLE_PART = 1u << 11,   // foster parenting applies while one of these is the current node
    HEAD_CONTENT = 1u << 12, // taken by the head's rules wherever it stands
};

// The groups of a lower-case tag name; 0 for a name the parser does not know.
std::uint32_t tag_kinds(std::string_view name);

}  // namespace pagewell::exchange::page_model
