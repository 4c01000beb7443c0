#include "store/schema_check.h"

#include "store/schema.h"
#include "store/sql_tokens.h"
#include "text/case.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::store {

namespace {

// Made only where migration 1 found no clashing names, and never added later.
constexpr std::string_view OPTIONAL_INDEXES[] = {"category_parent_name_nocase", "note_parent_name_nocase"};

// What SQLite's ANALYZE makes. They guide the query planner and change no result, and a file
// that someone analysed is still this program's store. sqlite_sequence is not among them: it
// comes only with AUTOINCREMENT, which none of the program's tables ever had.
constexpr std::pair<std::string_view, std::string_view> STATISTICS_TABLES[] = {
    {"sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
    {"sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
};

struct SchemaObject {
    std::string type;
    std::string name;
    std::string key;  // the name as SQLite matches it: A to Z in either case
    std::string sql;  // empty for an index SQLite makes for a table's own constraint
    bool matched = false;
};

std::vector<SchemaObject> schema_objects(Database& db) {
    std::vector<SchemaObject> objects;
    for (const Row& row : db.fetch_all("SELECT type, name, sql FROM sqlite_master ORDER BY rowid")) {
        std::string name = row[1].as_text();
        std::string key = text::ascii_lower(name);
        objects.push_back({row[0].as_text(), std::move(name), std::move(key), row[2].as_text()});
    }
    return objects;
}

// The backup's own text in a message the window shows: a hostile file may hold a definition of
// any length, so a long one is cut (between UTF-8 characters) and marked.
std::string shown(std::string_view text) {
    constexpr std::size_t LONGEST = 120;
    if (text.size() <= LONGEST) return std::string(text);
    std::size_t cut = LONGEST;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string in_quotes(std::string_view name) {
    std::string quoted;
    quoted += '"';
    quoted += shown(name);
    quoted += '"';
    return quoted;
}

// A table's CREATE statement cut at its outer parentheses: what comes before and after them,
// and each part of the list inside them with its text.
struct TableDefinition {
    std::vector<SqlToken> head;
    std::vector<SqlToken> tail;
    struct Part {
        std::vector<SqlToken> tokens;
        std::string text;
        // The column's name for a column definition, empty for a table constraint (which
        // starts with a keyword: CONSTRAINT, PRIMARY, UNIQUE, CHECK or FOREIGN).
        std::string column;
    };
    std::vector<Part> parts;
};

TableDefinition read_table(const std::string& sql) {
    const std::vector<SqlToken> tokens = sql_tokens(sql);
    TableDefinition table;
    std::size_t i = 0;
    while (i < tokens.size() && !(tokens[i].kind == SqlToken::Kind::Symbol && tokens[i].text == "("))
        table.head.push_back(tokens[i++]);
    int depth = 0;
    TableDefinition::Part part;
    const auto finish_part = [&] {
        if (part.tokens.empty()) return;
        part.text = sql.substr(part.tokens.front().begin, part.tokens.back().end - part.tokens.front().begin);
        if (part.tokens.front().kind == SqlToken::Kind::Identifier) part.column = part.tokens.front().text;
        table.parts.push_back(std::move(part));
        part = {};
    };
    for (; i < tokens.size(); ++i) {
        const SqlToken& token = tokens[i];
        const bool symbol = token.kind == SqlToken::Kind::Symbol;
        if (symbol && token.text == "(") {
            if (depth++ == 0) continue;
        } else if (symbol && token.text == ")") {
            if (--depth == 0) {
                finish_part();
                ++i;
                break;
            }
        } else if (symbol && token.text == "," && depth == 1) {
            finish_part();
            continue;
        }
        part.tokens.push_back(token);
    }
    table.tail.assign(tokens.begin() + static_cast<std::ptrdiff_t>(std::min(i, tokens.size())), tokens.end());
    return table;
}

using Part = TableDefinition::Part;

const Part* find_column(const std::vector<Part>& parts, std::string_view column) {
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.column == column; });
    return it == parts.end() ? nullptr : &*it;
}

// The first part of `parts` with no equal among `others`, each of the others taken once.
const Part* first_unmatched_constraint(const std::vector<Part>& parts, const std::vector<Part>& others) {
    std::vector<bool> used(others.size(), false);
    for (const Part& part : parts) {
        if (!part.column.empty()) continue;
        bool found = false;
        for (std::size_t j = 0; j < others.size() && !found; ++j) {
            if (used[j] || !others[j].column.empty() || others[j].tokens != part.tokens) continue;
            used[j] = true;
            found = true;
        }
        if (!found) return &part;
    }
    return nullptr;
}

std::optional<std::string> table_difference(const SchemaObject& program, const SchemaObject& found, bool whole) {
    const TableDefinition ours = read_table(program.sql);
    const TableDefinition theirs = read_table(found.sql);
    const std::string& table = program.name;
    if (theirs.head != ours.head || theirs.tail != ours.tail)
        return "table " + in_quotes(table) + " is not made as in the program's schema";

    for (const Part& column : ours.parts) {
        if (column.column.empty()) continue;
        const Part* same = find_column(theirs.parts, column.column);
        if (!same) {
            if (!whole) continue;
            return "table " + table + " has no column " + in_quotes(column.column);
        }
        if (same->tokens != column.tokens)
            return "column " + in_quotes(column.column) + " of table " + table + " is defined as " + shown(same->text) +
                   " instead of " + column.text;
    }
    for (const Part& column : theirs.parts)
        if (!column.column.empty() && !find_column(ours.parts, column.column))
            return "column " + in_quotes(column.column) + " of table " + table + " is not part of the program's schema";
    if (const Part* missing = whole ? first_unmatched_constraint(ours.parts, theirs.parts) : nullptr)
        return "table " + table + " lacks its constraint " + missing->text;
    if (const Part* extra = first_unmatched_constraint(theirs.parts, ours.parts))
        return "constraint " + shown(extra->text) + " of table " + table + " is not part of the program's schema";
    return std::nullopt;
}

bool is_statistics_table(const SchemaObject& object) {
    return object.type == "table" &&
           std::any_of(std::begin(STATISTICS_TABLES), std::end(STATISTICS_TABLES), [&](const auto& known) {
               return object.key == known.first && sql_tokens(object.sql) == sql_tokens(known.second);
           });
}

bool is_optional(const SchemaObject& object) {
    return object.type == "index" &&
           std::find(std::begin(OPTIONAL_INDEXES), std::end(OPTIONAL_INDEXES), object.key) != std::end(OPTIONAL_INDEXES);
}

}  // namespace

std::optional<std::string> difference_from_program_schema(Database& candidate, SchemaExtent extent) {
    const bool whole = extent == SchemaExtent::Whole;
    Database reference;
    reference.init(":memory:", database_pragmas());
    prepare_schema_of(reference);

    std::vector<SchemaObject> found = schema_objects(candidate);
    for (const SchemaObject& program : schema_objects(reference)) {
        const auto same = std::find_if(found.begin(), found.end(), [&](const SchemaObject& o) {
            return o.type == program.type && o.key == program.key;
        });
        if (same == found.end()) {
            if (!whole || is_optional(program)) continue;
            return program.type + " " + in_quotes(program.name) + " is missing";
        }
        same->matched = true;
        if (program.type == "table") {
            if (auto difference = table_difference(program, *same, whole)) return difference;
        } else if (sql_tokens(same->sql) != sql_tokens(program.sql)) {
            return program.type + " " + in_quotes(program.name) + " differs from the program's schema";
        }
    }
    for (const SchemaObject& object : found)
        if (!object.matched && !is_statistics_table(object))
            return object.type + " " + in_quotes(object.name) + " is not part of the program's schema";
    return std::nullopt;
}

}  // namespace pagewell::store
