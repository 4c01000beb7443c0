/*
 * Changes the directory tree, kept as "category" rows linked by parent_id, along with the notes
 * inside it. Creating, renaming, moving and deleting emit a BEFORE_ event ahead of the write and a
 * second event after it; a copy emits only the later one. Deleting, moving and copying first
 * collect the ids of the whole subtree, either to know what to remove or to refuse a target inside
 * it. Deletes and copies take several statements, so they run inside database().atomic.
 */
#include "store/categories.h"

#include "store/database.h"
#include "store/directory_paths.h"
#include "store/events.h"
#include "store/names.h"
#include "store/record_rows.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pagewell::store {

namespace {

constexpr const char* ROOT_CATEGORY_DELETE_REFUSED = "The root category cannot be deleted.";
constexpr const char* ROOT_CATEGORY_MOVE_REFUSED = "The root directory cannot be moved or copied.";
constexpr const char* PASTE_INTO_ITSELF_REFUSED = "A directory cannot be pasted into itself.";

// Starts from the row itself, so an unknown id gives no rows at all. UNION, unlike UNION ALL,
// drops ids already found, which ends the recursion even if parent links form a cycle.
constexpr const char* DESCENDANTS_SQL =
    "WITH RECURSIVE tree(id) AS (\n"
    "    SELECT id FROM category WHERE id = ?\n"
    "    UNION\n"
    "    SELECT c.id FROM category AS c JOIN tree AS t ON c.parent_id = t.id\n"
    ")\n"
    "SELECT id FROM tree";

// "?, ?, ?" for one parameter per id.
std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

// A statement takes at most 32766 parameters (SQLite's default limit; some builds allow more), so
// a tree of any size goes in slices of ids: each slice's "(?, ?, ...)" with its parameters.
constexpr std::size_t IDS_PER_STATEMENT = 500;

// Calls `run` once per slice: 1200 ids give slices of 500, 500 and 200, and an empty list gives no
// call. The slices are separate statements, so a caller that needs all or nothing must wrap the
// whole call in a transaction.
template <class Fn>
void for_each_slice(const std::vector<std::int64_t>& ids, Fn&& run) {
    for (std::size_t first = 0; first < ids.size(); first += IDS_PER_STATEMENT) {
        const std::size_t count = std::min(IDS_PER_STATEMENT, ids.size() - first);
        const auto begin = ids.begin() + static_cast<std::ptrdiff_t>(first);
        std::string in_list;
        in_list += '(';
        in_list += placeholders(count);
        in_list += ')';
        run(in_list, SqlParams(begin, begin + static_cast<std::ptrdiff_t>(count)));
    }
}

// Writes both columns, so callers load the current row first and change just the field they mean
// to.
void save_category(const Category& category) {
    database().execute(R"(UPDATE "category" SET "name" = ?, "parent_id" = ? WHERE "id" = ?)",
                       {category.name, category.parent_id, category.id});
}

std::int64_t insert_category(const std::string& name, std::optional<std::int64_t> parent_id) {
    return database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent_id});
}

// Copies one directory's notes under another: same name, content and kind, times left to the
// insert trigger so that they carry the time of the copy.
void copy_notes_of(std::int64_t source_id, std::int64_t new_parent_id) {
    database().execute(
        R"(INSERT INTO "note" ("content", "name", "parent_id", "kind") )"
        R"(SELECT "content", "name", ?, "kind" FROM "note" WHERE "parent_id" = ? ORDER BY "id")",
        {new_parent_id, source_id});
}

// Each directory complete (its notes, then its subdirectories in id order) before its next
// sibling. Walked with a stack of its own so that deep trees cannot exhaust the call stack, and
// each source copied once, so that a cycle of parent links below the source cannot copy forever.
Category copy_tree(const Category& source, const std::string& top_name, std::int64_t target_id) {
    // A directory still to be copied. Its new parent already exists when it is pushed, so
    // new_parent_id is a real id.
    struct Pending {
        std::int64_t source_id;
        std::string name;
        std::int64_t new_parent_id;
    };
    // The id stays 0 until the first pass of the loop inserts the top directory.
    Category top{0, top_name, target_id};
    std::vector<Pending> stack{{source.id, top_name, target_id}};
    std::set<std::int64_t> copied;
    bool first = true;
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        if (!copied.insert(item.source_id).second) continue;
        const std::int64_t new_id = insert_category(item.name, item.new_parent_id);
        if (first) {
            top.id = new_id;
            first = false;
        }
        copy_notes_of(item.source_id, new_id);
        // The target lies outside the source tree, which copy_category_tree checks beforehand, so
        // the rows inserted by this copy do not turn up among these children.
        const auto children = database().fetch_all(
            R"(SELECT "id", "name" FROM "category" WHERE "parent_id" = ? ORDER BY "id")", {item.source_id});
        // Pushed in reverse because the stack hands back the last one first: children 4 and 7 go
        // on as 7, 4, so 4 and everything below it is copied before 7.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({(*it)[0].as_int(), (*it)[1].as_text(), new_id});
    }
    return top;
}

}  // namespace

Category create_category(std::string_view name_in, std::int64_t parent_id) {
    // Normalised before the event, so listeners see the name that will be stored.
    const std::string name = normalize_name(name_in);
    hooks().emit(events::BEFORE_CATEGORY_CREATE, {{"name", name}, {"parent_id", parent_id}});
    Category category{0, name, parent_id};
    category.id = insert_category(name, parent_id);
    hooks().emit(events::CATEGORY_CREATED, {{"category", category}});
    return category;
}

Category update_category(std::int64_t cat_id, std::string_view name_in) {
    const std::string name = normalize_name(name_in);
    hooks().emit(events::BEFORE_CATEGORY_RENAME, {{"category_id", cat_id}, {"name", name}});
    // Loaded after the event, so that a change a listener makes to the row is not overwritten with
    // older values by save_category.
    Category category = get_category_by_id(cat_id);
    category.name = name;
    save_category(category);
    hooks().emit(events::CATEGORY_RENAMED, {{"category", category}});
    return category;
}

std::vector<std::int64_t> _collect_category_ids(std::int64_t root_id) {
    std::vector<std::int64_t> ids;
    for (const Row& row : database().fetch_all(DESCENDANTS_SQL, {root_id})) ids.push_back(row[0].as_int());
    return ids;
}

// An id with no row returns 0 and emits nothing; the root is refused before anything is read.
int delete_category_tree(std::int64_t cat_id) {
    if (cat_id == ROOT_CATEGORY_ID) throw TreeOperationRefused(ROOT_CATEGORY_DELETE_REFUSED);
    const std::vector<std::int64_t> ids = _collect_category_ids(cat_id);
    if (ids.empty()) return 0;

    // Emitted before the deletes begin, so the backup taken by the listener still holds the whole
    // tree. The ids are collected earlier because afterwards the rows that link them are gone.
    hooks().emit(events::BEFORE_CATEGORY_DELETE, {{"category_id", cat_id}, {"category_ids", ids}});
    const int deleted = database().atomic([&] {
        // The notes go by statements of their own rather than through the foreign key's
        // cascade, so the delete does not depend on the connection's pragma.
        for_each_slice(ids, [](const std::string& in_list, const SqlParams& params) {
            database().execute(R"(DELETE FROM "note" WHERE "parent_id" IN )" + in_list, params);
        });
        int directories = 0;
        for_each_slice(ids, [&](const std::string& in_list, const SqlParams& params) {
            directories += database().execute(R"(DELETE FROM "category" WHERE "id" IN )" + in_list, params);
        });
        return directories;
    });
    // Reached only when atomic returns normally; a delete that throws does not announce itself.
    // Listeners get the ids collected earlier, as the rows can no longer be queried.
    hooks().emit(events::CATEGORY_DELETED, {{"category_id", cat_id}, {"category_ids", ids}});
    return deleted;
}

// The second sort key gives names that differ only in letter case a settled order.
std::vector<Category> get_all_categories() {
    return select_categories(R"(SELECT "id", "name", "parent_id" FROM "category" ORDER BY lower("name"), "name")");
}

// Maps each directory's id to its path. The result can hold more ids than the table has rows,
// because of the parents added below.
std::map<std::int64_t, std::string> get_category_paths(std::string_view root_name_in) {
    const std::string root_name(root_name_in);
    const std::vector<Category> all = select_categories(R"(SELECT "id", "name", "parent_id" FROM "category")");
    DirectoryPaths paths(root_name, all);
    std::set<std::int64_t> ids;
    for (const Category& c : all) ids.insert(c.id);

    std::map<std::int64_t, std::string> result;
    for (const Category& c : all) {
        result[c.id] = paths.path_of(c.id);
        // A parent id that has no row of its own is listed under the root's name: if directory 5
        // points to a missing 99, the result gets an entry for 99 as well.
        if (c.parent_id && *c.parent_id != ROOT_CATEGORY_ID && !ids.contains(*c.parent_id))
            result[*c.parent_id] = root_name;
    }
    return result;
}

// Shared by move and copy. The collected ids include cat_id itself, so this refuses the directory
// as its own target as well as any directory below it; a move there would cut the subtree off from
// the root in a cycle.
void _check_category_target(std::int64_t cat_id, std::int64_t target_category_id) {
    if (cat_id == ROOT_CATEGORY_ID) throw TreeOperationRefused(ROOT_CATEGORY_MOVE_REFUSED);
    for (std::int64_t id : _collect_category_ids(cat_id))
        if (id == target_category_id) throw TreeOperationRefused(PASTE_INTO_ITSELF_REFUSED);
}

Category move_category(std::int64_t cat_id, std::int64_t target_category_id) {
    // Checked before the event, so a refused move is not announced to listeners.
    _check_category_target(cat_id, target_category_id);
    hooks().emit(events::BEFORE_CATEGORY_MOVE, {{"category_id", cat_id}, {"target_category_id", target_category_id}});
    Category category = get_category_by_id(cat_id);
    category.parent_id = target_category_id;
    save_category(category);
    hooks().emit(events::CATEGORY_MOVED, {{"category", category}});
    return category;
}

Category copy_category_tree(std::int64_t cat_id, std::int64_t target_category_id) {
    _check_category_target(cat_id, target_category_id);
    const Category source = get_category_by_id(cat_id);
    // Only the top directory may need a new name, since it lands among the target's existing
    // directories. Those below it go into newly made parents and keep their names.
    const std::string name = _unique_name(
        source.name, [&](const std::string& candidate) { return check_category_exists(candidate, target_category_id); });
    // One transaction for the whole tree, so a failure halfway leaves no partial copy behind.
    const Category top = database().atomic([&] { return copy_tree(source, name, target_category_id); });
    // A single event stands for the whole copy and carries just its top; listeners that need the
    // subdirectories must read them from the database.
    hooks().emit(events::CATEGORY_CREATED, {{"category", top}});
    return top;
}

}  // namespace pagewell::store
