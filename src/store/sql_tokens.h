#pragma once

// The words of an SQL statement as SQLite reads them, so that two schema definitions can be
// compared for what they say rather than how they are spelled.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

struct SqlToken {
    enum class Kind { Keyword, Identifier, Literal, Symbol };

    Kind kind = Kind::Symbol;
    // Keywords and identifiers in lower case (SQLite folds A to Z only), identifiers without their
    // quotes; literals and symbols as written.
    std::string text;
    // Where the token stands in the statement: [begin, end).
    std::size_t begin = 0;
    std::size_t end = 0;

    // Two tokens are the same word wherever they stand.
    bool operator==(const SqlToken& other) const { return kind == other.kind && text == other.text; }
};

// White space and comments are dropped. A quoted name ("x", [x], `x`) is an identifier like the
// bare name, so it never reads as the keyword it may spell; a bare word is a keyword when SQLite
// knows it as one. A quote left open runs to the end.
std::vector<SqlToken> sql_tokens(std::string_view sql);

}  // namespace pagewell::store
