#pragma once

// The benchmarks' one seeded corpus: a note database made by the store's own schema and filled
// straight through SQLite, plus what the exchange jobs start from (the export subtree written out
// as a folder, and as a zip). Everything is made once per set of parameters and kept in a cache
// folder named after them, so repeated runs reuse it. The key knows the parameters, the
// generator's version and the schema version, not the export's code: after a change to what the
// export writes, remove build/bench/corpus so the folder and the archive are written anew.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::bench {

struct CorpusParams {
    std::uint64_t seed = 20240611;
    int notes = 100'000;
    int directories = 2'000;          // below the root, which is not counted
    int max_depth = 6;                // levels below the root
    std::int64_t text_bytes = 100'000'000;
    // One top-level directory whose subtree is what the export and import jobs move.
    int export_directories = 200;     // the subtree's top directory included
    int export_notes = 10'000;
    std::int64_t export_text_bytes = 50'000'000;
    int unicode_percent = 5;          // of names and of texts
    int checklist_percent = 5;
    // Search terms and the exact number of notes each one is planted in (name or content).
    std::string rare_term = "quokka";
    int rare_hits = 25;
    std::string common_term = "project";
    int common_hits = 20'000;
    std::string missing_term = "zyzzyva";

    // The text the cache key is made from: every parameter and the generator's version.
    std::string key_text() const;
};

struct SearchTerm {
    std::string label;  // "rare", "common", "missing"
    std::string term;
    int hits = 0;       // notes whose name or content holds the term
};

struct Corpus {
    std::filesystem::path folder;         // the cache folder of these parameters
    std::filesystem::path database;       // the full corpus
    std::filesystem::path empty_database; // a store with the root only, the import's target
    std::int64_t export_category_id = 0;  // the subtree's top directory
    std::filesystem::path export_folder;  // that subtree written by export_to_folder
    std::filesystem::path export_zip;     // the same subtree written by export_to_zip
    std::vector<SearchTerm> terms;
    // Counted in the database after it was made.
    std::int64_t notes = 0;
    std::int64_t directories = 0;
    std::int64_t text_bytes = 0;
    std::int64_t export_notes = 0;
    std::int64_t export_text_bytes = 0;
    std::int64_t unicode_names = 0;
    std::int64_t max_depth = 0;
    bool reused = false;
};

// Makes the corpus under `cache_root` or reuses the one made before with the same parameters.
// Leaves the store bound to the corpus database. Throws when the database it made does not have
// the planted number of hits for a term.
Corpus prepare_corpus(const CorpusParams& params, const std::filesystem::path& cache_root);

}  // namespace pagewell::bench
