// Directory trees nested as deep as an import may make them, and far deeper, as a store may
// already hold them: exported on a thread with the stack a Windows thread gets by default,
// refused by the import past its limit, and many files of one name numbered in turn.

#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/import_entries.h"
#include "exchange/store_tree.h"
#include "import_fixture.h"
#include "store/database.h"
#include "store/notes.h"
#include "support/small_stack.h"
#include "support/zip_fixture.h"
#include "zip_central.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;
using pw_import_test::ImportTest;
using Strings = std::vector<std::string>;

constexpr std::size_t ONE_MIB = 1024 * 1024;

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

class DeepTreeTest : public ImportTest {
protected:
    // `top_name` under `parent`, then `levels` directories "d" below it, each the only child of
    // the one before. Returns the ids of the top and of the lowest directory.
    static std::pair<std::int64_t, std::int64_t> chain(const std::string& top_name, std::size_t levels) {
        return store::database().atomic([&] {
            const auto add = [](const std::string& name, std::int64_t parent) {
                return store::database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))",
                                                {name, parent});
            };
            const std::int64_t top = add(top_name, store::ROOT_CATEGORY_ID);
            std::int64_t at = top;
            for (std::size_t i = 0; i < levels; ++i) at = add("d", at);
            return std::make_pair(top, at);
        });
    }

    // `levels` folders "d", each inside the one before, in `top`; returns the innermost. Made one at
    // a time: libstdc++'s create_directories gives up ("File name too long") when more than 1,000
    // levels are missing.
    fs::path nested_folders(const std::string& top, std::size_t levels) const {
        fs::path at = path(top);
        fs::create_directories(at);
        for (std::size_t i = 0; i < levels; ++i) fs::create_directory(at /= "d");
        return at;
    }

    // How many directories lie between a directory and the top of its tree, the top not counting.
    static std::size_t levels_below(std::int64_t top, std::int64_t id) {
        std::size_t levels = 0;
        for (; id != top; ++levels)
            id = store::database().fetch_one(R"(SELECT "parent_id" FROM "category" WHERE "id" = ?)", {id})->at("parent_id").as_int();
        return levels;
    }
};

TEST_F(DeepTreeTest, AThousandLevelsExportToAZipAndAFolderOnAOneMebibyteStack) {
    const auto [top, bottom] = chain("Deep", 1000);
    store::create_note("bottom", "at the bottom", bottom);
    folder("out");

    std::size_t zipped = 0;
    FolderExport written;
    EXPECT_EQ(pw_test::run_with_stack(ONE_MIB,
                                      [&] {
                                          zipped = export_to_zip(store_directory_tree(), top, path("deep.zip"));
                                          written = export_to_folder(store_directory_tree(), top, path("out"));
                                      }),
              "");

    EXPECT_EQ(zipped, 1u);
    const std::vector<pw_test::CentralEntry> entries = pw_test::read_central_directory(pw_test::read_file(path("deep.zip")));
    ASSERT_EQ(entries.size(), 1001u);
    for (std::size_t level = 1; level <= 1000; ++level) ASSERT_EQ(entries[level - 1].name, repeat("d/", level));
    EXPECT_EQ(entries.back().name, repeat("d/", 1000) + "bottom.txt");

    EXPECT_EQ(written.notes, 1u);
    EXPECT_EQ(written.folder, path("out/Deep"));
    EXPECT_EQ(pw_test::read_file(path("out/Deep/" + repeat("d/", 1000) + "bottom.txt")), "at the bottom");
}

// The walk that every export and the clipboard's files take, over a tree deeper than any walk
// that called itself once per level could go on this stack: directories 2 to 20,001 in one
// chain, held in memory, with one note at the bottom.
TEST(ExportWalk, GoesAnyDepthOnAOneMebibyteStack) {
    constexpr std::int64_t DEPTH = 20000;
    DirectoryTree chain;
    chain.category = [](std::int64_t id) { return store::Category{id, "d", id - 1}; };
    chain.notes = [](std::int64_t id) {
        std::vector<store::Note> notes;
        if (id == DEPTH + 1) notes.push_back(store::Note{1, "", "bottom", id, std::nullopt, std::nullopt, ""});
        return notes;
    };
    chain.subdirectories = [](std::int64_t id) {
        return id <= DEPTH ? std::vector<store::Category>{{id + 1, "d", id}} : std::vector<store::Category>{};
    };

    std::size_t folders = 0;
    std::size_t note_depth = 0;
    EXPECT_EQ(pw_test::run_with_stack(ONE_MIB,
                                      [&] {
                                          walk_export(chain, 1, [&](const std::vector<std::string>& parts, const store::Note* note) {
                                              if (note == nullptr)
                                                  ++folders;
                                              else
                                                  note_depth = parts.size();
                                          });
                                      }),
              "");
    EXPECT_EQ(folders, static_cast<std::size_t>(DEPTH));
    EXPECT_EQ(note_depth, static_cast<std::size_t>(DEPTH + 1));
}

TEST_F(DeepTreeTest, AnImportDeeperThanAThousandFoldersIsRefusedAndLeavesNothing) {
    const std::string too_deep = repeat("d/", 1000) + "d";
    struct Case {
        std::string what;
        std::function<fs::path()> make_source;
        std::string refusal;  // empty: imported
        bool folder = false;
    };
    const std::vector<Case> cases = {
        {"a zip's folder 1001 deep",
         [&] {
             pw_import_test::write_zip(path("folder.zip"), {pw_import_test::ZipMember("a.txt"),
                                                            pw_import_test::ZipMember(too_deep + "/", "")});
             return path("folder.zip");
         },
         "the folder '" + too_deep + "' lies more than 1000 folders deep"},
        {"a zip's file in a folder 1001 deep",
         [&] {
             pw_import_test::write_zip(path("file.zip"), {pw_import_test::ZipMember(too_deep + "/x.txt")});
             return path("file.zip");
         },
         "the file '" + too_deep + "/x.txt' lies more than 1000 folders deep"},
        {"a folder 1001 deep",
         [&] {
             nested_folders("tree", 1001);
             file("tree/d/x.txt");
             return path("tree");
         },
         "the folder '" + too_deep + "' lies more than 1000 folders deep", true},
        {"a zip 1000 folders deep",
         [&] {
             pw_import_test::write_zip(path("deepest.zip"), {pw_import_test::ZipMember(repeat("d/", 1000)),
                                                             pw_import_test::ZipMember(repeat("d/", 1000) + "x.txt")});
             return path("deepest.zip");
         },
         ""},
        {"a folder 1000 deep",
         [&] {
             pw_test::write_file(nested_folders("deepest", 1000) / "x.txt", "x");
             return path("deepest");
         },
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // The C runtime under std::filesystem's status takes no path longer than MAX_PATH, so on
        // Windows a folder tree this deep cannot even be listed.
        if (c.folder) continue;
#endif
        const fs::path source = c.make_source();
        const std::int64_t categories = count_rows("category");
        const std::int64_t notes = count_rows("note");
        if (!c.refusal.empty()) {
            try {
                import_notes(source, store::ROOT_CATEGORY_ID);
                ADD_FAILURE() << "imported";
            } catch (const std::runtime_error& error) {
                EXPECT_THAT(error.what(), ::testing::HasSubstr(c.refusal));
            }
            EXPECT_EQ(count_rows("category"), categories);
            EXPECT_EQ(count_rows("note"), notes);
            continue;
        }
        const ImportResult imported = import_notes(source, store::ROOT_CATEGORY_ID);
        EXPECT_EQ(imported.count, 1);
        EXPECT_EQ(count_rows("category"), categories + 1001);
        const auto lowest = store::database().fetch_one(R"(SELECT "parent_id" FROM "note" ORDER BY "id" DESC LIMIT 1)");
        EXPECT_EQ(levels_below(imported.category.id, lowest->at("parent_id").as_int()), 1000u);
    }
}

TEST_F(DeepTreeTest, TwentyThousandMembersOfOneNameBecomeNotesNumberedInTurn) {
    std::vector<pw_test::ZipMember> members;
    for (int i = 0; i < 20000; ++i) members.emplace_back(i % 2 ? "same.txt" : "same.md", "");
    members.emplace_back("same (2).txt", "");  // a name the numbers pass by get a number of its own
    members.emplace_back("sub/same.txt", "");  // one folder's numbers are not another's
    pw_test::write_file(path("same.zip"), pw_test::make_zip(members));

    const ImportResult imported = import_notes(path("same.zip"), store::ROOT_CATEGORY_ID);

    EXPECT_EQ(imported.count, 20002);
    Strings expected{"same"};
    for (int n = 2; n <= 20000; ++n) expected.push_back("same (" + std::to_string(n) + ")");
    expected.push_back("same (2) (2)");
    Strings names;
    for (const store::Note& note : notes_of(imported.category.id)) names.push_back(note.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(made_below(imported.category.id).back(), "sub/same");
}

}  // namespace
}  // namespace pagewell::exchange
