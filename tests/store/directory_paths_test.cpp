#include "store/categories.h"
#include "store/database.h"
#include "store/directory_paths.h"
#include "store/record_rows.h"
#include "store/schema.h"
#include "store/search.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

using pw_store_test::StoreTest;

// The paths as the store first worked them out, all at once: every directory in the order the
// table gives them, each chain followed upwards until a known path, the root, a missing parent or
// a parent already on the chain (the cycle closes there), and every directory of the chain given
// its path on the way back down.
std::map<std::int64_t, std::string> paths_all_at_once(const std::vector<Category>& all, const std::string& root_name) {
    std::map<std::int64_t, const Category*> by_id;
    for (const Category& c : all) by_id.emplace(c.id, &c);
    std::map<std::int64_t, std::string> paths;
    for (const Category& start : all) {
        if (paths.count(start.id)) continue;
        std::vector<std::int64_t> chain{start.id};
        std::set<std::int64_t> on_chain{start.id};
        std::string path;
        for (;;) {
            const std::int64_t id = chain.back();
            const auto found = by_id.find(id);
            if (found == by_id.end() || id == ROOT_CATEGORY_ID) {
                path = root_name;
                break;
            }
            const Category& c = *found->second;
            if (!c.parent_id || *c.parent_id == ROOT_CATEGORY_ID) {
                path = root_name + " / " + c.name;
                break;
            }
            const std::int64_t parent = *c.parent_id;
            if (auto known = paths.find(parent); known != paths.end()) {
                path = known->second + " / " + c.name;
                break;
            }
            if (on_chain.count(parent)) {
                path = root_name + " / " + c.name;
                break;
            }
            chain.push_back(parent);
            on_chain.insert(parent);
        }
        paths[chain.back()] = path;
        for (auto it = std::next(chain.rbegin()); it != chain.rend(); ++it) {
            path += " / " + by_id.at(*it)->name;
            paths[*it] = path;
        }
    }
    return paths;
}

class DirectoryPathsTest : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    static std::vector<Category> all_in_table_order() {
        return select_categories(R"(SELECT "id", "name", "parent_id" FROM "category")");
    }
};

// Stores made of every shape parent links can take: chains, orphans under missing parents,
// directories without a parent, self-loops, cycles with trees hanging below them, a root with a
// parent. Ids are given out of order, so the table's order is not the order of making.
TEST_F(DirectoryPathsTest, PathsOfAnyDirectoriesAskedInAnyOrderAreThoseOfAllDirectoriesAtOnce) {
    std::mt19937 random(62);
    for (int store = 0; store < 80; ++store) {
        SCOPED_TRACE("store " + std::to_string(store));
        Atomic made = database().atomic();
        database().execute(R"(DELETE FROM "note")");
        database().execute(R"(DELETE FROM "category" WHERE "id" != 1)");
        database().execute(R"(UPDATE "category" SET "parent_id" = NULL WHERE "id" = 1)");
        const int size = 1 + static_cast<int>(random() % 40);
        std::vector<std::int64_t> ids;
        for (int i = 0; i < size; ++i) ids.push_back(2 + static_cast<std::int64_t>(random() % 80));
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::shuffle(ids.begin(), ids.end(), random);
        for (const std::int64_t id : ids) {
            SqlValue parent;
            switch (random() % 10) {
                case 0: break;                                                  // no parent
                case 1: parent = 1; break;                                      // under the root
                case 2: parent = 100 + static_cast<std::int64_t>(random() % 3); break;  // missing
                default: parent = ids[random() % ids.size()]; break;          // any, itself included
            }
            database().execute(R"(INSERT INTO "category" ("id", "name", "parent_id") VALUES (?, ?, ?))",
                               {id, "n" + std::to_string(id), parent});
        }
        if (random() % 8 == 0)
            database().execute(R"(UPDATE "category" SET "parent_id" = ? WHERE "id" = 1)", {ids.front()});
        made.commit();

        const std::map<std::int64_t, std::string> expected = paths_all_at_once(all_in_table_order(), "Root");
        EXPECT_EQ(get_category_paths("Root"), expected);

        std::vector<std::int64_t> asked = ids;
        asked.push_back(1);
        asked.push_back(555);  // no directory at all
        std::shuffle(asked.begin(), asked.end(), random);
        DirectoryPaths paths("Root");
        for (const std::int64_t id : asked) {
            const auto known = expected.find(id);
            EXPECT_EQ(paths.path_of(id), known != expected.end() ? known->second : "Root") << "directory " << id;
        }
    }
}

// Counts the rows that statements reading the directory table hand out.
class DirectoryRowsRead {
public:
    DirectoryRowsRead() {
        sqlite3_trace_v2(database().connection().getHandle(), SQLITE_TRACE_ROW, &DirectoryRowsRead::on_row, this);
    }
    ~DirectoryRowsRead() { sqlite3_trace_v2(database().connection().getHandle(), 0, nullptr, nullptr); }
    std::int64_t count = 0;

private:
    static int on_row(unsigned, void* self, void* statement, void*) {
        const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql.find("category") != std::string::npos) ++static_cast<DirectoryRowsRead*>(self)->count;
        return 0;
    }
};

TEST_F(DirectoryPathsTest, ASearchReadsTheHitsOwnDirectoriesOnly) {
    // A chain 3,000 deep, and beside it a directory with the one hit, 3 levels down.
    std::int64_t at = ROOT_CATEGORY_ID;
    database().atomic([&] {
        for (int i = 0; i < 3000; ++i)
            at = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('deep', ?))", {at});
    });
    const std::int64_t work = create_category("Work", ROOT_CATEGORY_ID).id;
    const std::int64_t plans = create_category("Plans", work).id;
    const std::int64_t old = create_category("Old", plans).id;
    database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES ('', 'needle', ?))", {old});
    database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES ('', 'needle too', ?))", {old});

    std::vector<SearchResult> hits;
    DirectoryRowsRead read;
    hits = search_notes("needle");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].folder_path, "Pagewell / Work / Plans / Old");
    EXPECT_EQ(hits[1].folder_path, "Pagewell / Work / Plans / Old");
    EXPECT_LE(read.count, 3) << "three directories on the hits' path, each read once";
}

}  // namespace
}  // namespace pagewell::store
