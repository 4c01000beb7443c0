// The store's own backup listeners and the cleanup (vacuum) they guard.

#include "store/backup.h"
#include "store/backup_listeners.h"
#include "store/database.h"
#include "store/events.h"
#include "store/notes.h"
#include "store/restore.h"
#include "store/schema.h"
#include "store/vacuum.h"
#include "store_fixture.h"

#include "platform/platform.h"

#include <functional>

using namespace pagewell::store;
using pw_store_test::files_in;
using pw_store_test::raw_open;
using pw_store_test::StoreTest;

namespace fs = std::filesystem;

namespace {

// The events whose handler counts are compared before and after the store is opened again.
const char* const GUARDED_EVENTS[] = {events::BEFORE_NOTE_DELETE, events::BEFORE_CATEGORY_DELETE,
                                      events::BEFORE_VACUUM, events::BEFORE_RESTORE};

// Opens a store for each test and gives access to its backups folder, the reasons in the backup
// labels and the number of free pages in the database file.
class Maintenance : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    fs::path backups() const { return dir / "backups"; }

    // The reasons of the backups in the folder, oldest first.
    std::vector<std::string> backup_reasons() {
        std::vector<std::string> reasons;
        // list_backups gives the newest first, so inserting each at the front turns the order
        // round. The first 22 characters, which end in the " - " before the reason, are cut off;
        // substr throws if a label is shorter than that.
        for (const auto& entry : list_backups()) reasons.insert(reasons.begin(), entry.label.substr(22));
        return reasons;
    }

    // The pages of the file that hold nothing. Deleting a large note raises the number, and a
    // vacuum brings it to 0.
    static std::int64_t freelist_pages() { return database().fetch_one("PRAGMA freelist_count")->operator[](0).as_int(); }
};

TEST_F(Maintenance, ListenersAreRegisteredOnceHoweverOftenTheStoreIsOpened) {
    std::vector<std::size_t> counts;
    // SetUp has opened the store once already, so these are the counts that further openings must
    // not change.
    for (const char* event : GUARDED_EVENTS) counts.push_back(hooks().handler_count(event));

    // Opens the same file again, then with no path, then another file, and ends on the first file,
    // where the note below is made.
    init_db(db_path());
    init_db();
    init_db(dir / "second" / "db.dat");
    init_db(db_path());
    ensure_backup_listeners();

    for (std::size_t i = 0; i < std::size(GUARDED_EVENTS); ++i)
        EXPECT_EQ(hooks().handler_count(GUARDED_EVENTS[i]), counts[i]) << GUARDED_EVENTS[i];

    const Note note = create_note("Gone", "", ROOT_CATEGORY_ID);
    delete_note(note.id);
    // A listener registered twice would show here as a second backup for the one deletion.
    EXPECT_EQ(backup_reasons(), (std::vector<std::string>{"delete note " + std::to_string(note.id)}));
}

TEST_F(Maintenance, EachGuardedChangeTakesItsBackupFirst) {
    const Note note = create_note("Plan", "the plan", ROOT_CATEGORY_ID);
    // The category and restore cases only emit the event, since the backup hangs on the event
    // alone. No category 5 and no file x.dat need exist.
    const struct {
        std::function<void()> change;
        std::string reason;
    } cases[] = {
        {[&] { delete_note(note.id); }, "delete note " + std::to_string(note.id)},
        {[] { hooks().emit(events::BEFORE_CATEGORY_DELETE, {{"category_id", 5}, {"category_ids", IdList{5, 6}}}); },
         "delete category 5"},
        {[] { vacuum_db(); }, "cleanup"},
        {[] { hooks().emit(events::BEFORE_RESTORE, {{"backup_path", fs::path("x.dat")}}); }, "before restore"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        c.change();
        expected.push_back(c.reason);
        // Comparing the whole list after each change shows that it added exactly one backup and
        // that the earlier ones are still there.
        EXPECT_EQ(backup_reasons(), expected);
    }
    // The note's backup holds the note it was taken for.
    auto first = raw_open(_backup_files().front());
    // Only the first backup was taken while the note existed. In a later one the query would find
    // no row and execAndGet would throw.
    EXPECT_EQ(first.execAndGet(R"(SELECT "content" FROM "note")").getString(), "the plan");
}

TEST_F(Maintenance, VacuumCompactsAfterTheCleanupBackup) {
    // 512 KiB is eight times the largest page SQLite allows, 65536 bytes, so the text spans
    // several pages that its deletion sets free.
    const Note big = create_note("Big", std::string(512 * 1024, 'x'), ROOT_CATEGORY_ID);
    delete_note(big.id);
    // Without free pages to begin with, the check for 0 after the vacuum would prove nothing.
    ASSERT_GT(freelist_pages(), 0);

    std::vector<std::string> heard;
    ScopedHandler before(events::BEFORE_VACUUM, [&](const EventArgs& args) {
        EXPECT_TRUE(args.empty());
        heard.push_back("before_vacuum");
    });
    ScopedHandler after(events::VACUUMED, [&](const EventArgs& args) {
        EXPECT_TRUE(args.empty());
        heard.push_back("vacuumed");
    });
    vacuum_db();

    EXPECT_EQ(heard, (std::vector<std::string>{"before_vacuum", "vacuumed"}));
    EXPECT_EQ(freelist_pages(), 0);
    const auto newest = list_backups().front();
    EXPECT_TRUE(newest.label.ends_with(" - cleanup")) << newest.label;
    // Taken before the compaction: the copy still has the free pages.
    auto copy = raw_open(newest.path);
    // A copy taken after the compaction would have 0 free pages, so this fixes the order of the
    // two steps.
    EXPECT_GT(copy.execAndGet("PRAGMA freelist_count").getInt(), 0);
}

// Makes every new backup fail and then tries a deletion, a vacuum and a restore. Each must throw,
// leave the data as it was and send no event that reports success.
TEST_F(Maintenance, FailingBackupStopsTheChangeItGuards) {
    const Note note = create_note("Kept", "", ROOT_CATEGORY_ID);
    const Note big = create_note("Big", std::string(512 * 1024, 'x'), ROOT_CATEGORY_ID);
    delete_note(big.id);
    const auto restorable = create_backup("cleanup");
    ASSERT_TRUE(restorable);
    // Moved out of the folder before that is removed, so the restore below has a real source and
    // can fail only at the backup it takes first.
    fs::rename(*restorable, dir / "saved.dat");
    fs::remove_all(backups());
    const std::int64_t free_before = freelist_pages();

    // A file stands where the backups folder would be made.
    pw_test::write_file(backups(), "in the way");
    std::vector<std::string> after_events;
    std::vector<ScopedHandler> listeners;
    // The event name is captured by value, because the loop variable is gone by the time a handler
    // runs.
    for (const char* event : {events::NOTE_DELETED, events::VACUUMED, events::RESTORED})
        listeners.emplace_back(event, [&, event](const EventArgs&) { after_events.push_back(event); });

    EXPECT_ANY_THROW(delete_note(note.id));
    EXPECT_EQ(get_note(note.id).name, "Kept");

    EXPECT_ANY_THROW(vacuum_db());
    EXPECT_EQ(freelist_pages(), free_before);

    // Renaming needs no backup, so it still works here. The saved copy holds the name "Kept", so a
    // restore that went through would undo this name and be noticed.
    update_note_name(note.id, "Renamed");
    EXPECT_ANY_THROW(restore_backup(dir / "saved.dat"));
    EXPECT_EQ(get_note(note.id).name, "Renamed");

    EXPECT_TRUE(after_events.empty());
}

}  // namespace
