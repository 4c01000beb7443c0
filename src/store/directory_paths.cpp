#include "store/directory_paths.h"

#include "store/database.h"

#include <algorithm>
#include <utility>

namespace pagewell::store {

namespace {

// A directory and up to 63 of its ancestors below the root, in one statement: a statement of its
// own for each directory would cost more in taking and leaving the file's lock than in reading.
// A walk that needs more asks again from where this ended.
constexpr const char* DIRECTORY_AND_ANCESTORS =
    "WITH RECURSIVE up(id, name, parent_id, n) AS (\n"
    "    SELECT id, name, parent_id, 1 FROM category WHERE id = ?\n"
    "    UNION ALL\n"
    "    SELECT c.id, c.name, c.parent_id, up.n + 1 FROM category AS c JOIN up ON c.id = up.parent_id\n"
    "    WHERE up.n < 64 AND up.parent_id != 1\n"
    ")\n"
    "SELECT id, name, parent_id FROM up";

// The smallest id among the directories whose parents lead into the cycle that holds the given
// member: the cycle itself and everything below it, the root never counting (a walk ends there).
constexpr const char* FIRST_INTO_CYCLE =
    "WITH RECURSIVE reaching(id) AS (\n"
    "    SELECT ?\n"
    "    UNION\n"
    "    SELECT c.id FROM category AS c JOIN reaching AS r ON c.parent_id = r.id WHERE c.id != 1\n"
    ")\n"
    "SELECT min(id) FROM reaching";

}  // namespace

DirectoryPaths::DirectoryPaths(std::string root_name) : root_name_(std::move(root_name)) {}

DirectoryPaths::DirectoryPaths(std::string root_name, const std::vector<Category>& all)
    : root_name_(std::move(root_name)), all_read_(true) {
    links_.reserve(all.size());
    for (const Category& c : all) links_.emplace(c.id, Link{c.name, c.parent_id});
}

const DirectoryPaths::Link* DirectoryPaths::link(std::int64_t id) {
    auto found = links_.find(id);
    if (found == links_.end()) {
        if (all_read_) return nullptr;
        // A cycle repeats its rows: the first of each is kept.
        for (const Row& row : database().fetch_all(DIRECTORY_AND_ANCESTORS, {id}))
            links_.try_emplace(row[0].as_int(), Link{row[1].as_text(), row[2].as_optional_int()});
        found = links_.try_emplace(id).first;  // none when no row had the id
    }
    return found->second ? &*found->second : nullptr;
}

const std::string& DirectoryPaths::path_of(std::int64_t start) {
    if (const auto known = paths_.find(start); known != paths_.end()) return known->second;
    for (;;) {
        // Upwards from `start`: chain[i + 1] is the parent of chain[i]. The walk ends at a directory
        // whose path is known or needs no parent; `named` is how many of the chain then add their
        // names to `base`.
        std::vector<std::int64_t> chain{start};
        std::unordered_map<std::int64_t, std::size_t> position{{start, 0}};
        std::string base;
        std::size_t named = 0;
        std::optional<std::size_t> cycle_start;
        for (;;) {
            const std::int64_t id = chain.back();
            if (const auto known = paths_.find(id); known != paths_.end()) {
                base = known->second;
                named = chain.size() - 1;
                break;
            }
            const Link* at = id == ROOT_CATEGORY_ID ? nullptr : link(id);
            if (at == nullptr) {  // the root, or no directory at all
                base = root_name_;
                named = chain.size() - 1;
                break;
            }
            if (!at->parent_id || *at->parent_id == ROOT_CATEGORY_ID || cut_.contains(id)) {
                base = root_name_;
                named = chain.size();
                break;
            }
            const std::int64_t parent = *at->parent_id;
            if (const auto seen = position.find(parent); seen != position.end()) {
                cycle_start = seen->second;
                break;
            }
            position.emplace(parent, chain.size());
            chain.push_back(parent);
        }
        if (cycle_start) {
            // Cut once; the next walk ends at the cut.
            cut_.insert(cycle_cut(chain, *cycle_start));
            continue;
        }

        std::size_t length = base.size();
        for (std::size_t i = 0; i < named; ++i) length += 3 + link(chain[i])->name.size();
        std::string path;
        path.reserve(length);
        path += base;
        for (std::size_t i = named; i-- > 0;) {
            path += " / ";
            path += link(chain[i])->name;
        }
        return paths_.emplace(start, std::move(path)).first->second;
    }
}

std::int64_t DirectoryPaths::cycle_cut(const std::vector<std::int64_t>& chain, std::size_t cycle_start) {
    const std::vector<std::int64_t> cycle(chain.begin() + static_cast<std::ptrdiff_t>(cycle_start), chain.end());
    const std::unordered_set<std::int64_t> members(cycle.begin(), cycle.end());
    // Where the first directory by id that leads into the cycle enters it.
    std::int64_t entry = (*database().fetch_one(FIRST_INTO_CYCLE, {cycle.front()}))[0].as_int();
    while (!members.contains(entry)) entry = *link(entry)->parent_id;
    // The member whose parent that is: the one before it going upwards, round the cycle.
    const auto at = std::find(cycle.begin(), cycle.end(), entry);
    return at == cycle.begin() ? cycle.back() : *(at - 1);
}

}  // namespace pagewell::store
