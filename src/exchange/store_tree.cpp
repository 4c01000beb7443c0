#include "exchange/store_tree.h"

#include "store/categories.h"
#include "store/notes.h"
#include "store/record_rows.h"

#include <memory>
#include <optional>

namespace pagewell::exchange {

DirectoryTree store_directory_tree() {
    DirectoryTree tree;
    tree.category = [](std::int64_t id) { return store::get_category_by_id(id); };
    // Names and ids in order first, the contents one note at a time: SQLite then sorts names, not
    // whole rows.
    tree.notes = [](std::int64_t id) { return store::get_notes_without_content_by_category(id); };
    tree.content = [](std::int64_t note_id) { return store::get_note_content(note_id); };
    // One query for the whole walk instead of one full listing per directory reached; the list is
    // already in name order, and filtering keeps that order.
    auto all = std::make_shared<std::optional<std::vector<store::Category>>>();
    tree.subdirectories = [all](std::int64_t id) {
        if (!*all) *all = store::get_all_categories();
        std::vector<store::Category> found;
        for (const store::Category& c : **all)
            if (c.parent_id == id) found.push_back(c);
        return found;
    };
    return tree;
}

}  // namespace pagewell::exchange
