/*
 * Runs the create, rename, delete, move, copy and path operations against a database set up afresh
 * for each test, then checks the returned records, the stored rows and the announced events. Trees
 * are built with plain SQL inserts, so the recorded events come from the operation under test
 * alone. A test with several phases empties that record between them, since it otherwise keeps
 * growing. Raw SQL also builds states such as parent cycles and missing parents, and temporary
 * triggers log the order of inserts or make one of them fail.
 */
#include "store/categories.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/events.h"
#include "store/record_rows.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

using pw_store_test::StoreTest;
using Ids = std::vector<std::int64_t>;

// NOTE_CREATED is listened to as well, so that a copied tree would be caught announcing its notes
// one by one.
const char* const CATEGORY_EVENTS[] = {events::BEFORE_CATEGORY_CREATE, events::CATEGORY_CREATED,
                                       events::BEFORE_CATEGORY_RENAME, events::CATEGORY_RENAMED,
                                       events::BEFORE_CATEGORY_DELETE, events::CATEGORY_DELETED,
                                       events::BEFORE_CATEGORY_MOVE,   events::CATEGORY_MOVED,
                                       events::NOTE_CREATED};

// One announcement as it was when it arrived. The arguments are kept by value, so they can be
// examined after the operation has returned.
struct Heard {
    std::string event;
    EventArgs args;
    // Sampled inside the listener, because by the time a test looks, the transaction would be over
    // either way.
    bool in_transaction = false;
};

class CategoryStore : public StoreTest {
protected:
    void SetUp() override {
        init_db(db_path());
        for (const char* event : CATEGORY_EVENTS) {
            // The loop's pointer is captured by value, as the variable itself is gone after each
            // pass. It points into the constant array, so it stays valid for the handler's life.
            listeners.emplace_back(event, [this, event](const EventArgs& args) {
                heard.push_back({event, args, database().in_transaction()});
            });
        }
    }
    void TearDown() override {
        // The handlers hold this fixture's pointer and write to heard and ask the database, so
        // they go before the base class takes the store down.
        listeners.clear();
        StoreTest::TearDown();
    }

    // Rows written behind the operations' back, so that building a fixture announces nothing.
    std::int64_t add_dir(const std::string& name, std::optional<std::int64_t> parent) {
        // The name is stored exactly as given, without normalising. An empty parent becomes NULL,
        // and a parent id that has no row is accepted too, which the orphan case below relies on.
        return database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent});
    }
    std::int64_t add_note(const std::string& name, std::int64_t parent, const std::string& content = "",
                      std::optional<std::string> kind = std::nullopt) {
        return database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id", "kind") VALUES (?, ?, ?, ?))",
                                 {content, name, parent, kind});
    }
    std::int64_t count(const std::string& sql, const SqlParams& params = {}) {
        // The result is dereferenced unchecked, which holds only for queries that surely yield a
        // row, as count(*) does even on an empty table.
        return (*database().fetch_one(sql, params))[0].as_int();
    }
    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& h : heard) names.push_back(h.event);
        return names;
    }
    // The names of a directory's children, in id order.
    std::vector<std::string> children(std::int64_t parent, const char* table = "category") {
        std::vector<std::string> names;
        // A table name cannot be a bound parameter, so it is spliced into the text. It must be a
        // table with name, parent_id and id columns, such as category or note.
        for (const Row& row : database().fetch_all(
                 std::string(R"(SELECT "name" FROM ")") + table + R"(" WHERE "parent_id" = ? ORDER BY "id")", {parent}))
            names.push_back(row[0].as_text());
        return names;
    }

    std::vector<ScopedHandler> listeners;
    std::vector<Heard> heard;
};

TEST_F(CategoryStore, CreateAndRenameStoreTheNormalisedNameAndAnnounceIt) {
    // The padding mixes a space, a no-break space and a tab, so trimming ASCII white space alone
    // would not give "Work".
    const Category work = create_category(" \u00a0Work\t", ROOT_CATEGORY_ID);
    EXPECT_EQ(work.name, "Work");
    EXPECT_EQ(work.parent_id, ROOT_CATEGORY_ID);
    EXPECT_EQ(get_category_by_id(work.id).name, "Work");

    const Category renamed = update_category(work.id, "  Projects ");
    EXPECT_EQ(renamed.name, "Projects");
    EXPECT_EQ(get_category_by_id(work.id).name, "Projects");

    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_category_create", "category_created",
                                                       "before_category_rename", "category_renamed"}));
    // Before-events carry the plain values about to be written, with the name already normalised;
    // after-events carry the finished record.
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"name", "parent_id"}));
    EXPECT_EQ(heard[0].args.get<std::string>("name"), "Work");
    EXPECT_EQ(heard[1].args.names(), (std::vector<std::string>{"category"}));
    EXPECT_EQ(heard[1].args.get<Category>("category").id, work.id);
    EXPECT_EQ(heard[2].args.names(), (std::vector<std::string>{"category_id", "name"}));
    EXPECT_EQ(heard[2].args.get<std::string>("name"), "Projects");
    EXPECT_EQ(heard[3].args.get<Category>("category").name, "Projects");

    // A clash is the index's to refuse; a missing directory is not found after the before-event.
    add_dir("Home", ROOT_CATEGORY_ID);
    // Drops the four events of the first half, so the comparison below sees the three failing
    // calls alone.
    heard.clear();
    EXPECT_THROW(create_category("HOME", ROOT_CATEGORY_ID), IntegrityError);
    EXPECT_THROW(update_category(work.id, "home"), IntegrityError);
    EXPECT_THROW(update_category(404, "Gone"), CategoryDoesNotExist);
    // Three before-events without an after-event: each call failed once it had announced itself,
    // even the one for the missing directory 404.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_category_create", "before_category_rename",
                                                       "before_category_rename"}));
    EXPECT_EQ(get_category_by_id(work.id).name, "Projects");
}

TEST_F(CategoryStore, DeletingTheRootOrAMissingDirectoryAnnouncesNothing) {
    try {
        delete_category_tree(ROOT_CATEGORY_ID);
        // FAIL leaves the test at once, so the checks below do not run on a store whose root was
        // deleted.
        FAIL() << "the root was not refused";
    } catch (const TreeOperationRefused& e) {
        EXPECT_STREQ(e.what(), "The root category cannot be deleted.");
    }
    // Unlike a rename, deleting a missing directory is no error: it reports that 0 directories
    // went.
    EXPECT_EQ(delete_category_tree(404), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(pw_store_test::files_in(backups_folder()).empty());
    EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), 1);
}

TEST_F(CategoryStore, DeletingATreeRemovesEverythingBelowInOneTransaction) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    const auto old = add_dir("Old", work);
    const auto home = add_dir("Home", ROOT_CATEGORY_ID);
    // Braced initialisers run left to right, so notes[0] is "a" and notes[3] is "d". With the kept
    // note, three drafts are made: two inside the doomed tree and one outside.
    const Ids notes{add_note("a", work), add_note("b", work), add_note("c", plans), add_note("d", old), add_note("e", old)};
    const auto kept = add_note("kept", home);
    for (auto id : {notes[0], notes[3], kept})
        database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, 'unsaved'))", {id});

    // The result counts directories only: Work, Plans and Old make 3, and the five notes are not
    // included.
    EXPECT_EQ(delete_category_tree(work), 3);

    // The store's own listener backed the file up first.
    const auto backups = pw_store_test::files_in(backups_folder());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].ends_with("-delete-category-" + std::to_string(work) + ".dat")) << backups[0];

    EXPECT_EQ(get_all_categories().size(), 2u);  // the root and Home
    EXPECT_EQ(count(R"(SELECT count(*) FROM "note")"), 1);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "draft" WHERE "note_id" = ?)", {kept}), 1);
    // With the line above, this proves that the one draft left is the kept note's, so the drafts
    // of "a" and "d" went with their notes.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "draft")"), 1);

    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_category_delete", "category_deleted"}));
    for (const Heard& h : heard) {
        EXPECT_EQ(h.args.names(), (std::vector<std::string>{"category_id", "category_ids"}));
        EXPECT_EQ(h.args.get<std::int64_t>("category_id"), work);
        const Ids& ids = h.args.get<Ids>("category_ids");
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(ids[0], work);
        // The deleted directory leads the list and its children follow, here in id order. Both
        // events carry the same list, although the rows are gone by the second.
        EXPECT_EQ(Ids(ids.begin() + 1, ids.end()), (Ids{plans, old}));
        EXPECT_FALSE(h.in_transaction);
    }
}

TEST_F(CategoryStore, AFailingBeforeDeleteListenerKeepsTheWholeTree) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    add_dir("Plans", work);
    add_note("a", work);
    // Added after the fixture's own listeners and removed at the end of the test. The exception
    // must reach the caller with its type unchanged and stop the deletion before any row goes.
    ScopedHandler failing(events::BEFORE_CATEGORY_DELETE,
                          [](const EventArgs&) { throw std::runtime_error("backup failed"); });
    EXPECT_THROW(delete_category_tree(work), std::runtime_error);
    // The root, Work and Plans are all still there.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), 3);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "note")"), 1);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_category_delete"}));
}

TEST_F(CategoryStore, AllDirectoriesComeInSqlitesNameOrder) {
    // Plain byte order would put "Banana" and "Zebra" before "apple". The umlaut's first UTF-8
    // byte, 0xC3, is above "z" at 0x7A, so that name comes last. The root takes its place among
    // the rest by name.
    for (const char* name : {"cherry", "\u00c4pfel", "Banana", "Zebra", "apple"}) add_dir(name, ROOT_CATEGORY_ID);
    std::vector<std::string> names;
    for (const Category& c : get_all_categories()) names.push_back(c.name);
    // Only A-Z are lowered, and non-ASCII letters sort after ASCII ones.
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "cherry", "root", "Zebra", "\u00c4pfel"}));
}

TEST_F(CategoryStore, DisplayPathsForNestedOrphanedAndCyclicDirectories) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    const auto orphan = add_dir("X", 99);
    // A is read first, and its parent B points back at it.
    const auto a = add_dir("A", std::nullopt);
    const auto b = add_dir("B", a);
    // The cycle needs an update, since A has to exist before B can name it as parent.
    database().execute(R"(UPDATE "category" SET "parent_id" = ? WHERE "id" = ?)", {b, a});
    const auto under_cycle = add_dir("C", a);

    const auto paths = get_category_paths();
    // From A the walk goes up to B, whose parent A is already on the way, so B counts as a top
    // directory and A hangs below it, with C below A. The missing parent 99 gets an entry of its
    // own, equal to the root's name.
    const std::map<std::int64_t, std::string> expected{
        {ROOT_CATEGORY_ID, "Pagewell"},     {work, "Pagewell / Work"},   {plans, "Pagewell / Work / Plans"},
        {orphan, "Pagewell / X"},           {99, "Pagewell"},            {a, "Pagewell / B / A"},
        {b, "Pagewell / B"},                {under_cycle, "Pagewell / B / A / C"}};
    EXPECT_EQ(paths, expected);

    EXPECT_EQ(get_category_paths("Notes").at(plans), "Notes / Work / Plans");
}

TEST_F(CategoryStore, MoveAndCopyRefuseTheRootAndTargetsInsideTheDirectory) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    const auto deep = add_dir("Deep", plans);
    // The targets are the directory itself, its child and its grandchild, so a check of the direct
    // parent alone would let the last one through.
    struct Case {
        std::int64_t cat;
        std::int64_t target;
        const char* message;
    } cases[] = {
        {ROOT_CATEGORY_ID, work, "The root directory cannot be moved or copied."},
        {work, work, "A directory cannot be pasted into itself."},
        {work, plans, "A directory cannot be pasted into itself."},
        {work, deep, "A directory cannot be pasted into itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cat) + " into " + std::to_string(c.target));
        for (auto operation : {move_category, copy_category_tree}) {
            try {
                operation(c.cat, c.target);
                // ADD_FAILURE, unlike FAIL, lets the loop go on, so one missing refusal does not
                // hide the remaining cases.
                ADD_FAILURE() << "not refused";
            } catch (const TreeOperationRefused& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // Refusals come before the before-event, whereas a name clash is found only after it.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), 4);
    EXPECT_EQ(get_category_by_id(work).parent_id, ROOT_CATEGORY_ID);
}

TEST_F(CategoryStore, MoveTakesTheSubtreeAlongAndLeavesAClashToTheIndex) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    const auto home = add_dir("Home", ROOT_CATEGORY_ID);
    add_note("a", plans);

    const Category moved = move_category(plans, home);
    EXPECT_EQ(moved.parent_id, home);
    EXPECT_EQ(get_category_paths().at(plans), "Pagewell / Home / Plans");
    // The note still belongs to Plans, whose id did not change with the move.
    EXPECT_EQ(children(plans, "note"), (std::vector<std::string>{"a"}));
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_category_move", "category_moved"}));
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"category_id", "target_category_id"}));
    EXPECT_EQ(heard[0].args.get<std::int64_t>("target_category_id"), home);
    EXPECT_EQ(heard[1].args.get<Category>("category").parent_id, home);

    // Into its present parent: announced, nothing changes.
    heard.clear();
    EXPECT_EQ(move_category(plans, home).parent_id, home);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_category_move", "category_moved"}));

    // Differs from "Plans" in case alone, which is enough for the two to clash in one directory.
    add_dir("plans", work);
    heard.clear();
    EXPECT_THROW(move_category(plans, work), IntegrityError);
    EXPECT_EQ(get_category_by_id(plans).parent_id, home);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_category_move"}));
}

TEST_F(CategoryStore, DeepCopyIntoTheSameParentMakesANumberedTwin) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    const auto old = add_dir("Old", work);
    add_dir("Deeper", plans);
    // "b" is made before "a" so that id order and name order differ, and the log below can tell
    // which one the copy follows.
    add_note("b", work, "second", CHECKLIST);
    add_note("a", work, "first");
    add_note("c", plans, "third");
    database().execute(R"(UPDATE "note" SET "created_at" = '2000-01-01 00:00:00', "modified_at" = '2000-01-01 00:00:00')");
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") SELECT "id", 'unsaved' FROM "note")");
    // Made last, so its id is the highest among the originals, and any note with a greater id is a
    // copy. It also misses the old date and the draft given to the others.
    const auto old_note = add_note("d", old);

    // The order of the inserts, across both tables.
    database().execute("CREATE TEMP TABLE made (what TEXT)");
    // Temporary tables and triggers belong to the connection and would vanish if it were closed.
    // Made after the fixture's rows, they log the copy's inserts only.
    database().execute("CREATE TEMP TRIGGER made_dir AFTER INSERT ON category "
                       "BEGIN INSERT INTO made VALUES ('dir ' || NEW.name); END");
    database().execute("CREATE TEMP TRIGGER made_note AFTER INSERT ON note "
                       "BEGIN INSERT INTO made VALUES ('note ' || NEW.name); END");

    const Category copy = copy_category_tree(work, ROOT_CATEGORY_ID);

    EXPECT_EQ(copy.name, "Work (2)");
    EXPECT_EQ(copy.parent_id, ROOT_CATEGORY_ID);
    // Depth first, each directory's notes (in id order) before its subdirectories.
    std::vector<std::string> made;
    for (const Row& row : database().fetch_all("SELECT what FROM made ORDER BY rowid")) made.push_back(row[0].as_text());
    EXPECT_EQ(made, (std::vector<std::string>{"dir Work (2)", "note b", "note a", "dir Plans", "note c",
                                              "dir Deeper", "dir Old", "note d"}));
    // Ids follow the insert order: Plans is copy.id + 1, Deeper + 2 and Old + 3.
    EXPECT_EQ(get_category_paths().at(copy.id + 2), "Pagewell / Work (2) / Plans / Deeper");

    // Same text and kind, new times, no drafts.
    const auto copied = database().fetch_all(
        R"(SELECT "content", "kind", "created_at" FROM "note" WHERE "id" > ? AND "name" IN ('a', 'b') ORDER BY "name")",
        {old_note});
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0][0].as_text(), "first");
    EXPECT_TRUE(copied[0][1].is_null());
    EXPECT_EQ(copied[1][0].as_text(), "second");
    EXPECT_EQ(copied[1][1].as_text(), CHECKLIST);
    EXPECT_NE(copied[0][2].as_text(), "2000-01-01 00:00:00");
    EXPECT_EQ(count(R"(SELECT count(*) FROM "draft" WHERE "note_id" > ?)", {old_note}), 0);

    // One event for the whole tree, naming its top directory, and sent after the transaction has
    // ended. No before-event and no note event accompany it.
    ASSERT_EQ(event_names(), (std::vector<std::string>{"category_created"}));
    EXPECT_FALSE(heard[0].in_transaction);
    EXPECT_EQ(heard[0].args.get<Category>("category").id, copy.id);

    // "Work" and "Work (2)" are both taken by now, so the number goes up to 3.
    EXPECT_EQ(copy_category_tree(work, ROOT_CATEGORY_ID).name, "Work (3)");
    // Into another directory where the name is free it keeps its name.
    const auto home = add_dir("Home", ROOT_CATEGORY_ID);
    EXPECT_EQ(copy_category_tree(plans, home).name, "Plans");
}

TEST_F(CategoryStore, ACopyThatFailsHalfwayLeavesNothingBehind) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto plans = add_dir("Plans", work);
    add_note("a", work);
    add_note("boom", plans);
    // RAISE(ABORT) counts as a constraint failure, hence the IntegrityError below. It undoes only
    // the failing insert, so the rows copied before it, the new top directory, note "a" and the
    // new Plans, go only if the whole copy is one transaction.
    database().execute(
        "CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON note WHEN NEW.name = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto directories = count(R"(SELECT count(*) FROM "category")");
    const auto notes = count(R"(SELECT count(*) FROM "note")");

    EXPECT_THROW(copy_category_tree(work, ROOT_CATEGORY_ID), IntegrityError);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), directories);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "note")"), notes);
    EXPECT_TRUE(heard.empty());
}

TEST_F(CategoryStore, CopyingADirectoryCaughtInACycleCopiesEachDirectoryOnce) {
    // A and B point at each other, unreachable from the root.
    const auto a = add_dir("A", std::nullopt);
    const auto b = add_dir("B", a);
    database().execute(R"(UPDATE "category" SET "parent_id" = ? WHERE "id" = ?)", {b, a});
    add_note("n", b);

    const Category copy = copy_category_tree(a, ROOT_CATEGORY_ID);
    // The walk goes from A to B and finds A again, which is already copied, so it ends there.
    // Without that stop it would never finish.
    EXPECT_EQ(children(copy.id), (std::vector<std::string>{"B"}));
    // The root, A, B and the two copies make 5; the note and its copy make 2.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "category")"), 5);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "note")"), 2);
}

}  // namespace
}  // namespace pagewell::store
