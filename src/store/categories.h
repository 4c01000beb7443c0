#pragma once

// Directory operations. The tree is stored as parent_id links only (no foreign key), so the
// operations that work on whole subtrees find them with one recursive query and guard moves and
// copies against loops themselves.

#include "store/records.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

// How the root directory (stored as "root") is shown: in display paths and as an export name.
inline constexpr const char* ROOT_DISPLAY_NAME = "Pagewell";

// A tree operation the store refuses (the root, or a target inside the moved directory). Raised
// before anything is announced or written; the text is meant for the user.
class TreeOperationRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Emits "before_category_create" and "category_created". The parent is not checked.
Category create_category(std::string_view name, std::int64_t parent_id);

// Emits "before_category_rename" and "category_renamed"; a missing id is CategoryDoesNotExist.
Category update_category(std::int64_t cat_id, std::string_view name);

// Deletes the directory, everything below it and all their notes (with their drafts) in one
// transaction, and returns the number of directories deleted: 0 when there is no such directory.
// The root is refused. Both events carry the directory's id and the ids of the whole subtree.
// A subtree of any size is deleted, its ids bound a few hundred to a statement.
int delete_category_tree(std::int64_t cat_id);

// The directory and every directory below it; empty when the id names no directory. A cycle of
// parent links ends the walk.
std::vector<std::int64_t> _collect_category_ids(std::int64_t root_id);

// Every directory, the root included, by lower(name) then name as SQLite compares them.
std::vector<Category> get_all_categories();

// Directory id to display path: root_name, then " / " and each name down to the directory, as
// DirectoryPaths gives them (store/directory_paths.h). A directory whose parent is missing hangs
// under the root, and so does the point where a cycle of parent links closes; each missing parent
// id maps to root_name. The result holds every directory's path, so it grows with the square of
// the depth: for a few directories, ask DirectoryPaths.
std::map<std::int64_t, std::string> get_category_paths(std::string_view root_name = ROOT_DISPLAY_NAME);

// Refuses the root and any target that is the directory itself or lies below it.
void _check_category_target(std::int64_t cat_id, std::int64_t target_category_id);

// Hangs the directory under the target. A name taken there is refused by the unique index.
Category move_category(std::int64_t cat_id, std::int64_t target_category_id);

// Copies the directory with its notes and subdirectories, all the way down, under the target in
// one transaction; the new top directory gets a free name there ("Work (2)"). Only the new top
// directory is announced.
Category copy_category_tree(std::int64_t cat_id, std::int64_t target_category_id);

}  // namespace pagewell::store
