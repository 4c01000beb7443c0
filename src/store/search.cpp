#include "store/search.h"

#include "store/categories.h"
#include "store/database.h"
#include "store/directory_paths.h"
#include "store/names.h"
#include "store/preview.h"
#include "text/case.h"

namespace pagewell::store {

std::string _escape_like(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // One pass gives the same as replacing "\" first and then "%" and "_": every character of the
    // input is escaped on its own, and no added "\" is looked at again.
    for (char c : value) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

std::vector<SearchResult> search_notes(std::string_view query_in, int limit) {
    const std::string query = normalize_name(query_in);
    if (query.empty()) return {};

    std::string pattern;
    pattern += '%';
    pattern += _escape_like(text::lower(query));
    pattern += '%';
    const std::vector<Row> rows = database().fetch_all(SEARCH_SQL, {pattern, pattern, limit});
    // Only the hits' own directories, each walked up once: a store nested thousands of levels
    // deep would make the paths of all its directories take time and memory in the square of
    // its depth.
    DirectoryPaths paths(ROOT_DISPLAY_NAME);

    std::vector<SearchResult> results;
    results.reserve(rows.size());
    for (const Row& row : rows) {
        SearchResult hit;
        hit.note_id = row[0].as_int();
        hit.note_name = row[1].as_text();
        hit.category_id = row[2].as_int();
        hit.folder_path = paths.path_of(hit.category_id);
        hit.preview = make_search_preview(hit.note_name, row[3].as_text(), query, PREVIEW_LENGTH);
        results.push_back(std::move(hit));
    }
    return results;
}

}  // namespace pagewell::store
