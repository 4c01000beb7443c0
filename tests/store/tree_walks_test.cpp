// Every operation of the store that goes down (or up) the directory tree, on a thread with the
// stack a Windows thread gets by default, over a chain of directories far deeper than any walk
// that called itself once per level could go on that stack.

#include "store/categories.h"
#include "store/database.h"
#include "store/notes.h"
#include "store/schema.h"
#include "store/search.h"
#include "store_fixture.h"
#include "support/small_stack.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

using pw_store_test::StoreTest;

constexpr std::size_t ONE_MIB = 1024 * 1024;
// A walk that used even 60 bytes of stack a level would need more than the whole MiB.
constexpr std::int64_t DEPTH = 20000;

class DeepStore : public StoreTest {
protected:
    void SetUp() override {
        init_db(db_path());
        // SQLite's builds differ in how many values one statement may take (999 before 3.32, 32766
        // since, 250000 in Debian's): a walk must not depend on it.
        sqlite3_limit(database().connection().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
        top = make_chain(ROOT_CATEGORY_ID, DEPTH);
        bottom = top + DEPTH - 1;
        database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES ('at the bottom', 'needle', ?))",
                          {bottom});
    }

    // `depth` directories "d", each the only child of the one before, under `parent`; returns the
    // top one's id (the others follow it).
    static std::int64_t make_chain(std::int64_t parent, std::int64_t depth) {
        return database().atomic([&] {
            std::int64_t at = parent;
            std::int64_t first = 0;
            for (std::int64_t i = 0; i < depth; ++i) {
                at = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('d', ?))", {at});
                if (i == 0) first = at;
            }
            return first;
        });
    }

    static std::int64_t count(const std::string& sql) { return (*database().fetch_one(sql))[0].as_int(); }

    static std::string chain_path(std::int64_t levels) {
        std::string path = ROOT_DISPLAY_NAME;
        for (std::int64_t i = 0; i < levels; ++i) path += " / d";
        return path;
    }

    std::int64_t top = 0;
    std::int64_t bottom = 0;
};

TEST_F(DeepStore, EveryWalkDownOrUpTheTreeRunsOnAOneMebibyteStack) {
    struct Walk {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Walk> walks = {
        {"the ids of a subtree", [&] { EXPECT_EQ(_collect_category_ids(top).size(), static_cast<std::size_t>(DEPTH)); }},
        {"the display path of a search hit",
         [&] {
             const std::vector<SearchResult> hits = search_notes("needle");
             ASSERT_EQ(hits.size(), 1u);
             EXPECT_EQ(hits[0].folder_path, chain_path(DEPTH));
         }},
        {"a copy", [&] {
             const Category copy = copy_category_tree(top, ROOT_CATEGORY_ID);
             EXPECT_EQ(copy.name, "d (2)");
             EXPECT_EQ(_collect_category_ids(copy.id).size(), static_cast<std::size_t>(DEPTH));
             EXPECT_EQ(count(R"(SELECT count(*) FROM "note" WHERE "name" = 'needle')"), 2);
         }},
        {"a move, its target checked against the whole subtree", [&] {
             const std::int64_t target = create_category("elsewhere", ROOT_CATEGORY_ID).id;
             move_category(top, target);
             EXPECT_EQ(search_notes("needle").at(0).folder_path, chain_path(DEPTH).insert(8, " / elsewhere"));
             EXPECT_THROW(move_category(target, bottom), TreeOperationRefused);
         }},
        {"a delete", [&] {
             EXPECT_EQ(delete_category_tree(top), DEPTH);
             EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), 1 + DEPTH + 1) << "the copy and elsewhere stay";
             EXPECT_EQ(count(R"(SELECT count(*) FROM "note")"), 1);
         }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        EXPECT_EQ(pw_test::run_with_stack(ONE_MIB, walk.run), "");
    }
}

}  // namespace
}  // namespace pagewell::store
