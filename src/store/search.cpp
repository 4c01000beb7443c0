#include "store/search.h"

#include "store/categories.h"
#include "store/database.h"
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

    const std::string pattern = "%" + _escape_like(text::lower(query)) + "%";
    const std::vector<Row> rows = database().fetch_all(SEARCH_SQL, {pattern, pattern, limit});
    const std::map<std::int64_t, std::string> paths = get_category_paths();

    std::vector<SearchResult> results;
    results.reserve(rows.size());
    for (const Row& row : rows) {
        SearchResult hit;
        hit.note_id = row[0].as_int();
        hit.note_name = row[1].as_text();
        hit.category_id = row[2].as_int();
        const auto path = paths.find(hit.category_id);
        hit.folder_path = path != paths.end() ? path->second : ROOT_DISPLAY_NAME;
        hit.preview = make_search_preview(hit.note_name, row[3].as_text(), query, PREVIEW_LENGTH);
        results.push_back(std::move(hit));
    }
    return results;
}

}  // namespace pagewell::store
