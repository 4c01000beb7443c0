/*
 * Turns SQL text into a flat token list in one left-to-right pass. A cursor stands at the start of
 * a token, and the character there, at times with the one after it, picks the branch that finds
 * the token's end. Quoted runs go through two helpers, one that finds where the run ends and one
 * that takes the quotes off. Open quotes and comments run to the end of the text, so malformed
 * input still gives a list and no error.
 */
#include "store/sql_tokens.h"

#include "text/case.h"

#include <sqlite3.h>


namespace pagewell::store {

namespace {

// Bytes from 0x80 up count as word characters, so a name with UTF-8 letters stays one token. The
// cast matters because a plain char may be negative.
bool is_word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The end of a quoted run that starts at `at` and closes with `close`; a doubled closing quote
// stands for one inside (except in [...], which has no escape).
std::size_t quoted_end(std::string_view sql, std::size_t at, char close, bool doubling) {
    std::size_t i = at + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            if (doubling && i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// The name inside quotes, with doubled quotes made single.
std::string unquoted(std::string_view quoted, char close, bool doubling) {
    // For "a""b" the closing quote is left off, the first inner quote is kept and its twin
    // skipped, giving a"b. A run left open has no closing quote to drop.
    std::string name;
    std::size_t last = quoted.size();
    if (last >= 2 && quoted[last - 1] == close) --last;
    for (std::size_t i = 1; i < last; ++i) {
        name += quoted[i];
        if (doubling && quoted[i] == close && i + 1 < last && quoted[i + 1] == close) ++i;
    }
    return name;
}

}  // namespace

std::vector<SqlToken> sql_tokens(std::string_view sql) {
    std::vector<SqlToken> tokens;
    std::size_t i = 0;
    // Storing a token also moves the cursor to its end, so a branch that calls this must not
    // advance i itself.
    const auto add = [&](SqlToken::Kind kind, std::string text, std::size_t begin, std::size_t end) {
        tokens.push_back({kind, std::move(text), begin, end});
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        // The zero at the end of the text makes the two-character tests fail there without reading
        // past it.
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (is_space(c)) {
            ++i;
        } else if (c == '-' && next == '-') {
            const std::size_t line_end = sql.find('\n', i);
            i = line_end == std::string_view::npos ? sql.size() : line_end + 1;
        } else if (c == '/' && next == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const bool doubling = c != '[';
            const std::size_t end = quoted_end(sql, i, close, doubling);
            add(SqlToken::Kind::Identifier, text::ascii_lower(unquoted(sql.substr(i, end - i), close, doubling)), i, end);
        } else if (c == '\'' || ((c == 'x' || c == 'X') && next == '\'')) {
            // A text literal, or a blob literal x'..'.
            const std::size_t quote = c == '\'' ? i : i + 1;
            const std::size_t end = quoted_end(sql, quote, '\'', true);
            add(SqlToken::Kind::Literal, std::string(sql.substr(i, end - i)), i, end);
        } else if (is_digit(c) || (c == '.' && is_digit(next))) {
            std::size_t end = i;
            while (end < sql.size()) {
                const char d = sql[end];
                // A sign belongs to the number only right after an e: 1e-5 is one literal, while
                // 1-5 gives 1, - and 5.
                const bool exponent_sign = (d == '+' || d == '-') && end > i && (sql[end - 1] == 'e' || sql[end - 1] == 'E');
                if (!is_word_char(d) && d != '.' && !exponent_sign) break;
                ++end;
            }
            add(SqlToken::Kind::Literal, std::string(sql.substr(i, end - i)), i, end);
        } else if (is_word_char(c)) {
            std::size_t end = i;
            while (end < sql.size() && is_word_char(sql[end])) ++end;
            const std::string_view word = sql.substr(i, end - i);
            // The word is a slice with no terminating zero, so its length is passed along.
            if (sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) != 0)
                add(SqlToken::Kind::Keyword, text::ascii_lower(word), i, end);
            else
                add(SqlToken::Kind::Identifier, text::ascii_lower(word), i, end);
        } else {
            // One character each: "<=" and "< =" both read as two symbols, but SQLite's schema
            // never holds the second, which it would not parse.
            add(SqlToken::Kind::Symbol, std::string(1, c), i, i + 1);
        }
    }
    return tokens;
}

}  // namespace pagewell::store
