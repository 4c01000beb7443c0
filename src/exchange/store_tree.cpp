#include "exchange/store_tree.h"

#include "store/categories.h"
#include "store/notes.h"
#include "store/record_rows.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pagewell::exchange {

DirectoryTree store_directory_tree() {
    DirectoryTree tree;
    tree.category = [](std::int64_t id) { return store::get_category_by_id(id); };
    // Names and ids in order first, the contents one note at a time: SQLite then sorts names, not
    // whole rows.
    tree.notes = [](std::int64_t id) { return store::get_notes_without_content_by_category(id); };
    tree.content = [](std::int64_t note_id) { return store::get_note_content(note_id); };
    // One query for the whole walk instead of one full listing per directory reached, grouped by
    // parent once so that each lookup costs only what it finds; the list is already in name order,
    // and grouping keeps that order.
    using Groups = std::unordered_map<std::int64_t, std::vector<store::Category>>;
    auto by_parent = std::make_shared<std::optional<Groups>>();
    tree.subdirectories = [by_parent](std::int64_t id) {
        if (!*by_parent) {
            Groups groups;
            for (store::Category& c : store::get_all_categories())
                if (c.parent_id) groups[*c.parent_id].push_back(std::move(c));
            *by_parent = std::move(groups);
        }
        const auto found = (*by_parent)->find(id);
        return found != (*by_parent)->end() ? found->second : std::vector<store::Category>{};
    };
    return tree;
}

}  // namespace pagewell::exchange
