#pragma once

// Rows for the shapes of the directory tree: a search and a tree export in a store whose
// directories form one chain 1,000 levels deep, each beside the same in a store of the same
// directories and notes side by side under one directory (linear work costs about the same in
// both: only the hits' paths and the entries' names are longer); and the import of a zip whose
// members all have one name at 4N beside N (linear work grows about four times).
//
// Each runs in this process on stores and a zip of its own, made under `folder` when the rows are
// registered with `prepare`; each run binds the store to its file and back to the one bound before.

#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::bench {

struct TreeShapeRow {
    std::string title;
    std::string ours;       // benchmark names
    std::string reference;
    std::string reference_label;
    double target = 0;
    std::string note;  // shown under the row's runs
};

// Registers the benchmarks (each run `calls_per_run` calls, unless `plain`) and returns their rows.
std::vector<TreeShapeRow> register_tree_shape_rows(const std::filesystem::path& folder, bool prepare, bool plain,
                                                   int calls_per_run);

}  // namespace pagewell::bench
