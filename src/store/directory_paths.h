#pragma once

// The display path of a directory: the root's display name, then " / " and each name down to the
// directory. The tree is read upwards from the directories asked about, one parent at a time, so
// the cost is that of the paths asked for, however deep or wide the rest of the tree is.
//
// Parent links come from outside the program's control (an old store, a restored backup), so the
// walk ends wherever the links do: at the root (id 1), at a directory without a parent or
// directly under the root, at an id that names no directory (its path is the root's name alone),
// and in a cycle of parent links. A cycle is cut where reading every directory in id order, each
// path once, would first close it: the first directory by id whose parents lead into the cycle
// enters it at some member, and the member whose parent that is hangs under the root. So a path
// does not depend on which directories were asked about before.

#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pagewell::store {

class DirectoryPaths {
public:
    // Reads each directory from the store when a walk first comes to it.
    explicit DirectoryPaths(std::string root_name);
    // Every directory the store holds, read already: an id that is not among them names none.
    DirectoryPaths(std::string root_name, const std::vector<Category>& all);

    // The path of the directory with this id (the root's name alone when the id names none). Kept,
    // so that asking again, or walking up through it later, costs nothing more.
    const std::string& path_of(std::int64_t id);

private:
    struct Link {
        std::string name;
        std::optional<std::int64_t> parent_id;
    };
    const Link* link(std::int64_t id);
    // The member of the cycle chain[cycle_start..] (the parent of chain.back() is chain[cycle_start])
    // that hangs under the root.
    std::int64_t cycle_cut(const std::vector<std::int64_t>& chain, std::size_t cycle_start);

    std::string root_name_;
    bool all_read_ = false;
    std::unordered_map<std::int64_t, std::optional<Link>> links_;
    std::unordered_map<std::int64_t, std::string> paths_;
    std::unordered_set<std::int64_t> cut_;  // directories whose parent link closes a cycle
};

}  // namespace pagewell::store
