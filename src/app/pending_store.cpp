/*
 * Reads the category table in one query and returns one record per row.
 */
#include "app/pending_store.h"

#include "store/database.h"

namespace pagewell::app {

std::vector<store::Category> all_categories_in_name_order() {
    std::vector<store::Category> categories;
    // Lowercasing puts "apple" before "Banana"; the exact name then orders names that differ only
    // in case.
    for (const store::Row& row :
         store::database().fetch_all("SELECT id, name, parent_id FROM category ORDER BY lower(name), name"))
        categories.push_back({row[0].as_int(), row[1].as_text(), row[2].as_optional_int()});
    return categories;
}

}  // namespace pagewell::app
