#include "tree_shapes.h"

#include "random_text.h"

#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/store_tree.h"
#include "exchange/zip_writer.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/search.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace pagewell::bench {

namespace fs = std::filesystem;

namespace {

constexpr int DIRECTORIES = 1000;
constexpr int NOTES = 5000;            // five in each directory
constexpr int NOTE_WORDS = 600;        // about 4 KB of text each
constexpr int HIT_EVERY = 100;         // one note in a hundred holds the term: 50 hits
constexpr const char* TERM = "quokka";
constexpr int SAME_NAME_MEMBERS = 5000;  // and four times as many

// The store bound to one file for a run, and back to the one bound before afterwards (the search
// rows of the corpus use the bound store).
class BoundStore {
public:
    explicit BoundStore(const fs::path& file) : before_(store::database().path()) { store::init_db(file); }
    ~BoundStore() {
        if (before_) store::init_db(platform::path_from_utf8(*before_));
    }
    BoundStore(const BoundStore&) = delete;
    BoundStore& operator=(const BoundStore&) = delete;

private:
    std::optional<std::string> before_;
};

// A store of DIRECTORIES directories below "Top", one chain or side by side, with NOTES notes
// spread over them alike. Returns the id of "Top".
std::int64_t make_store(const fs::path& file, bool chain) {
    fs::remove(file);
    BoundStore bound(file);
    Rng rng(62);
    Words words(rng);
    return store::database().atomic([&] {
        const auto insert_directory = [](const std::string& name, std::int64_t parent) {
            return store::database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent});
        };
        const std::int64_t top = insert_directory("Top", store::ROOT_CATEGORY_ID);
        std::vector<std::int64_t> directories;
        for (int i = 0; i < DIRECTORIES; ++i)
            directories.push_back(insert_directory(std::string("d").append(std::to_string(i)),
                                                   chain && i > 0 ? directories.back() : top));
        for (int i = 0; i < NOTES; ++i) {
            std::string text;
            for (int w = 0; w < NOTE_WORDS; ++w) text.append(words.common()).append(w % 12 == 11 ? "\n" : " ");
            if (i % HIT_EVERY == 0) text += TERM;
            store::database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES (?, ?, ?))",
                                     {text, std::string("note ").append(std::to_string(i)), directories[static_cast<std::size_t>(i % DIRECTORIES)]});
        }
        return top;
    });
}

// `members` members that the import reads as one name, "same.txt", a line each. An archive
// cannot be made with one name twice (libzip refuses it), so each name starts with its own run of
// "/" and "\", which the import reads as separators around empty folder names, and drops.
void make_same_name_zip(const fs::path& zip, int members) {
    exchange::ZipWriter writer(zip);
    for (int i = 0; i < members; ++i) {
        std::string name;
        for (int bit = 0; bit < 15; ++bit) name += (i >> bit) & 1 ? '\\' : '/';
        writer.add_file(name + "same.txt", "a line", text::DateTime{2024, 3, 5, 10, 15, 42});
    }
    writer.finish();
}

void search_in(benchmark::State& state, const fs::path& file) {
    BoundStore bound(file);
    for (auto _ : state) {
        const std::vector<store::SearchResult> hits = store::search_notes(TERM);
        benchmark::DoNotOptimize(hits.data());
        if (hits.size() != static_cast<std::size_t>(NOTES / HIT_EVERY)) {
            state.SkipWithError(("search_notes gave " + std::to_string(hits.size()) + " results").c_str());
            break;
        }
    }
}

void export_from(benchmark::State& state, const fs::path& file, std::int64_t top, const fs::path& zip) {
    BoundStore bound(file);
    for (auto _ : state) {
        const std::size_t written = exchange::export_to_zip(exchange::store_directory_tree(), top, zip);
        if (written != static_cast<std::size_t>(NOTES)) {
            state.SkipWithError(("export_to_zip wrote " + std::to_string(written) + " notes").c_str());
            break;
        }
    }
}

// Each import makes a new directory of its own; it goes again outside the timed part, so every
// call imports into the same store.
void import_into(benchmark::State& state, const fs::path& file, const fs::path& zip, int members) {
    BoundStore bound(file);
    for (auto _ : state) {
        const exchange::ImportResult imported = exchange::import_notes(zip, store::ROOT_CATEGORY_ID);
        state.PauseTiming();
        store::database().atomic([&] {
            store::database().execute(R"(DELETE FROM "note" WHERE "parent_id" = ?)", {imported.category.id});
            store::database().execute(R"(DELETE FROM "category" WHERE "id" = ?)", {imported.category.id});
        });
        state.ResumeTiming();
        if (imported.count != members) {
            state.SkipWithError(("import_notes made " + std::to_string(imported.count) + " notes").c_str());
            break;
        }
    }
}

}  // namespace

std::vector<TreeShapeRow> register_tree_shape_rows(const fs::path& folder, bool prepare, bool plain, int calls_per_run) {
    const fs::path deep = folder / "chain.db";
    const fs::path flat = folder / "flat.db";
    const fs::path import_store = folder / "import.db";
    const fs::path same_n = folder / "same-n.zip";
    const fs::path same_4n = folder / "same-4n.zip";
    std::int64_t deep_top = 0;
    std::int64_t flat_top = 0;
    if (prepare) {
        fs::create_directories(folder);
        deep_top = make_store(deep, true);
        flat_top = make_store(flat, false);
        make_same_name_zip(same_n, SAME_NAME_MEMBERS);
        make_same_name_zip(same_4n, 4 * SAME_NAME_MEMBERS);
        fs::remove(import_store);
        BoundStore made(import_store);
    }

    const auto add = [&](const std::string& name, auto fn) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), fn);
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        if (!plain) b->Iterations(calls_per_run);
    };
    add("tree-shape/search/chain", [deep](benchmark::State& s) { search_in(s, deep); });
    add("tree-shape/search/flat", [flat](benchmark::State& s) { search_in(s, flat); });
    add("tree-shape/export/chain",
        [deep, deep_top, folder](benchmark::State& s) { export_from(s, deep, deep_top, folder / "chain.zip"); });
    add("tree-shape/export/flat",
        [flat, flat_top, folder](benchmark::State& s) { export_from(s, flat, flat_top, folder / "flat.zip"); });
    add("tree-shape/same-names/4n",
        [import_store, same_4n](benchmark::State& s) { import_into(s, import_store, same_4n, 4 * SAME_NAME_MEMBERS); });
    add("tree-shape/same-names/n",
        [import_store, same_n](benchmark::State& s) { import_into(s, import_store, same_n, SAME_NAME_MEMBERS); });

    // The chain's entries carry the names of 500 levels on average, in the local header and again in
    // the central directory: its archive is several times the other's, which the ratio is judged with.
    std::string sizes;
    if (prepare) {
        const auto megabytes = [](const fs::path& zip) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(fs::file_size(zip)) / 1e6);
            return std::string(text);
        };
        {
            BoundStore bound(deep);
            exchange::export_to_zip(exchange::store_directory_tree(), deep_top, folder / "chain.zip");
        }
        {
            BoundStore bound(flat);
            exchange::export_to_zip(exchange::store_directory_tree(), flat_top, folder / "flat.zip");
        }
        sizes = "archives: chain " + megabytes(folder / "chain.zip") + ", side by side " + megabytes(folder / "flat.zip");
    }

    const std::string shape = std::to_string(DIRECTORIES) + " directories, " + std::to_string(NOTES) + " notes";
    return {
        {"search, a chain 1000 deep vs side by side (" + shape + ")", "tree-shape/search/chain", "tree-shape/search/flat",
         "the same side by side", 1.25, ""},
        // Deflating the notes' text is most of the work on both sides; the chain's archive also
        // carries some 29 MB more of entry names (about four times the bytes in all), and writing
        // them takes its share: the target allows for those bytes.
        {"tree export, a chain 1000 deep vs side by side", "tree-shape/export/chain", "tree-shape/export/flat",
         "the same side by side", 2.0, sizes},
        {"import of a zip, " + std::to_string(4 * SAME_NAME_MEMBERS) + " vs " + std::to_string(SAME_NAME_MEMBERS) +
             " members of one name",
         "tree-shape/same-names/4n", "tree-shape/same-names/n", "the same at N", 5.0, ""},
    };
}

}  // namespace pagewell::bench
