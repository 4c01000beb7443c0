/*
 * Tests notes from creation to deletion, along with the clash tests and numbering that give them
 * their names. Each test works on a database file in a temporary directory, with a listener on
 * each note event that records what was sent and whether a transaction was open. The tests then
 * compare three views: the returned record, the stored row and the events heard. Where it matters
 * that a change was committed, a second connection reads the file. Many tests clear the recorded
 * events after their preparations, so that only the call under test is left to compare.
 */
#include "platform/platform.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/events.h"
#include "store/names.h"
#include "store/notes.h"
#include "store/schema.h"
#include "support/temp_dir.h"
#include "text/datetime.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

// SetUp puts a recording listener on each of these. An event missing from the list would go
// unnoticed by the comparisons with event_names().
const char* const NOTE_EVENTS[] = {events::BEFORE_NOTE_CREATE, events::NOTE_CREATED, events::BEFORE_NOTE_SAVE,
                                   events::NOTE_SAVED,         events::BEFORE_NOTE_RENAME, events::NOTE_RENAMED,
                                   events::BEFORE_NOTE_DELETE, events::NOTE_DELETED,  events::BEFORE_NOTE_MOVE,
                                   events::NOTES_MOVED};

// One event as it was heard. The values are copied, so they can be examined after the emit has
// ended.
struct Heard {
    std::string event;
    EventArgs args;
    // Taken while the handler runs, which is the only moment at which it tells whether the event
    // was sent inside a transaction.
    bool in_transaction = false;
};

// Holds the open store, two directories to put notes in, and the record of events.
class NoteStore : public ::testing::Test {
protected:
    void SetUp() override {
        init_db(dir / "db.dat");
        for (const char* event : NOTE_EVENTS) {
            // The handler holds this, so it must be off the process-wide bus before the fixture is
            // destroyed; TearDown sees to that.
            listeners.emplace_back(event, [this, event](const EventArgs& args) {
                heard.push_back({event, args, database().in_transaction()});
            });
        }
        // Made by plain SQL, which sends no event, so heard is still empty when a test begins.
        work = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('Work', 1))");
        other = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('Other', 1))");
    }
    void TearDown() override {
        // The listeners go first, as they refer to this object. The database is closed before the
        // members are destroyed, so the file is no longer open when the temporary directory,
        // declared first and destroyed last, is removed.
        listeners.clear();
        database().close();
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& h : heard) names.push_back(h.event);
        return names;
    }

    // What another reader of the file sees: only committed rows.
    std::vector<std::string> committed_names(std::int64_t parent) {
        // A connection of its own is needed: the store's connection would also see its own rows
        // that are not yet committed. The path goes in as UTF-8, the form in which SQLite takes
        // file names.
        SQLite::Database raw(platform::path_to_utf8(dir / "db.dat"), SQLite::OPEN_READONLY);
        SQLite::Statement q(raw, R"(SELECT "name" FROM "note" WHERE "parent_id" = ? ORDER BY "id")");
        q.bind(1, static_cast<std::int64_t>(parent));
        std::vector<std::string> names;
        while (q.executeStep()) names.push_back(q.getColumn(0).getString());
        return names;
    }

    // The column is put into the SQL as it stands, so callers may pass an expression such as
    // typeof("kind") and must write the quotes themselves. A missing note gives "<no row>" and so
    // fails a comparison with a readable text.
    std::string stored_text(const char* column, std::int64_t note_id) {
        auto row = database().fetch_one(std::string("SELECT ") + column + R"( FROM "note" WHERE "id" = ?)", {note_id});
        return row ? (*row)[0].as_text() : "<no row>";
    }

    std::vector<std::string> names_in(std::int64_t category) {
        std::vector<std::string> names;
        for (const Note& n : get_notes_by_category(category)) names.push_back(n.name);
        return names;
    }

    pw_test::TempDir dir{"pwnotes"};
    std::vector<ScopedHandler> listeners;
    std::vector<Heard> heard;
    std::int64_t work = 0;
    std::int64_t other = 0;
};

TEST_F(NoteStore, CreateAnnouncesTheNormalisedNameAndLeavesTheTimesToTheDatabase) {
    const Note note = create_note("  Plan\t", "text", work, CHECKLIST);

    EXPECT_GT(note.id, 0);
    EXPECT_EQ(note.name, "Plan");
    EXPECT_EQ(note.kind, CHECKLIST);
    // The database fills in both times on insert and the returned record is not read back, so they
    // are absent here and present only after get_note.
    EXPECT_FALSE(note.created_at.has_value());
    EXPECT_FALSE(note.modified_at.has_value());

    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_create", "note_created"}));
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"name", "content", "parent_id", "kind"}));
    EXPECT_EQ(heard[0].args.get<std::string>("name"), "Plan");
    EXPECT_EQ(heard[0].args.get<std::string>("kind"), CHECKLIST);
    EXPECT_EQ(heard[1].args.names(), (std::vector<std::string>{"note"}));
    EXPECT_EQ(heard[1].args.get<Note>("note").id, note.id);

    const Note stored = get_note(note.id);
    ASSERT_TRUE(stored.created_at && stored.modified_at);
    EXPECT_EQ(stored.created_at, stored.modified_at);
    // The time is held in a variant, and std::get throws if the stored text was not read as a
    // DateTime.
    const auto& created = std::get<text::DateTime>(*stored.created_at);
    EXPECT_EQ(created.microsecond, 0);
    // 19 characters: whole seconds, with no fraction and no zone after them.
    EXPECT_EQ(stored_text(R"("created_at")", note.id).size(), std::string("YYYY-MM-DD HH:MM:SS").size());

    // A text note stores no kind, and the event says so with "none".
    const Note plain = create_note(std::string(300, 'n'), "", work);
    // Entries 0 and 1 belong to the first note, so 2 is the event before this one's creation.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*heard[2].args.find("kind")));
    EXPECT_EQ(get_note(plain.id).name.size(), 300u);
    EXPECT_EQ(stored_text(R"(typeof("kind"))", plain.id), "null");
}

TEST_F(NoteStore, CreateRefusesAClashAndAMissingDirectoryWithoutAnnouncingAResult) {
    create_note("Plan", "", work);
    heard.clear();
    EXPECT_THROW(create_note(" PLAN ", "", work), IntegrityError);
    EXPECT_THROW(create_note("Plan", "", 999), IntegrityError);
    // The event before the creation goes out before the database refuses the row, so a listener
    // must not take it as proof that a note will exist.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_note_create", "before_note_create"}));
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Plan"}));
}

TEST_F(NoteStore, SaveStampsOnlyARealChangeAndRenameAlwaysDoes) {
    const Note note = create_note("Plan", "same", work);
    // Times are stored in whole seconds, so a new stamp could equal the old one within a fast
    // test. Setting the times back to 2000 makes any new stamp visible.
    database().execute(R"(UPDATE "note" SET "created_at" = '2000-01-01 00:00:00', "modified_at" = '2000-01-01 00:00:00')");
    heard.clear();

    const Note saved = update_note_content(note.id, "same");
    EXPECT_EQ(stored_text(R"("modified_at")", note.id), "2000-01-01 00:00:00");
    EXPECT_EQ(saved.content, "same");
    // Saving the same text leaves the time alone but still sends both events.
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_save", "note_saved"}));
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"note_id", "content"}));
    EXPECT_EQ(heard[1].args.names(), (std::vector<std::string>{"note"}));

    const Note changed = update_note_content(note.id, "changed");
    EXPECT_NE(stored_text(R"("modified_at")", note.id), "2000-01-01 00:00:00");
    // The record is the one loaded before the trigger stamped the row.
    EXPECT_EQ(std::get<text::DateTime>(*changed.modified_at).year, 2000);
    EXPECT_EQ(get_note(note.id).content, "changed");

    // The save above has just stamped the row, so it is set back again to show the stamp made by
    // the rename.
    database().execute(R"(UPDATE "note" SET "modified_at" = '2000-01-01 00:00:00')");
    heard.clear();
    const Note renamed = update_note_name(note.id, "  plan ");  // a change of case only
    EXPECT_EQ(renamed.name, "plan");
    EXPECT_NE(stored_text(R"("modified_at")", note.id), "2000-01-01 00:00:00");
    // Still the value set at the start of the test: neither the save nor the rename touches the
    // creation time.
    EXPECT_EQ(stored_text(R"("created_at")", note.id), "2000-01-01 00:00:00");
    EXPECT_EQ(get_note(note.id).content, "changed");
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_rename", "note_renamed"}));
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"note_id", "name"}));
    EXPECT_EQ(heard[0].args.get<std::string>("name"), "plan");
}

TEST_F(NoteStore, MissingNotesRaiseNotFoundAfterTheBeforeEvent) {
    EXPECT_THROW(get_note(404), NoteDoesNotExist);
    EXPECT_THROW(update_note_content(404, "x"), NoteDoesNotExist);
    EXPECT_THROW(update_note_name(404, "x"), NoteDoesNotExist);
    // Saving and renaming send their first event before they look for the note. get_note sends
    // nothing, and no event reports success.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_note_save", "before_note_rename"}));
}

TEST_F(NoteStore, RenameIntoATakenNameIsRefusedByTheIndex) {
    create_note("Plan", "", work);
    const Note b = create_note("B", "", work);
    heard.clear();
    // The names differ only in case, which the unique index ignores for ASCII letters.
    EXPECT_THROW(update_note_name(b.id, "plan"), IntegrityError);
    EXPECT_EQ(get_note(b.id).name, "B");
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_note_rename"}));
}

TEST_F(NoteStore, FailingBeforeDeleteListenerLeavesTheNoteInPlace) {
    const Note note = create_note("Plan", "", work);
    // A draft that belongs to the note, to see below that the deletion removes it as well.
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, 'unsaved'))", {note.id});
    heard.clear();
    {
        // Registered after the recording listener and so run after it, which is why the event is
        // still recorded. The inner block takes the failing listener off again before the second
        // attempt.
        ScopedHandler failing(events::BEFORE_NOTE_DELETE,
                              [](const EventArgs&) { throw std::runtime_error("backup failed"); });
        try {
            delete_note(note.id);
            FAIL() << "the listener's error did not reach the caller";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "backup failed");
        }
    }
    EXPECT_EQ(get_note(note.id).name, "Plan");
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_note_delete"}));

    heard.clear();
    // The result is the number of notes deleted: 1 here, and 0 below when the note is already
    // gone.
    EXPECT_EQ(delete_note(note.id), 1);
    EXPECT_THROW(get_note(note.id), NoteDoesNotExist);
    EXPECT_FALSE(database().fetch_one(R"(SELECT 1 FROM "draft")"));
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_delete", "note_deleted"}));
    EXPECT_EQ(heard[1].args.get<std::int64_t>("note_id"), note.id);

    heard.clear();
    EXPECT_EQ(delete_note(note.id), 0);
    // Unlike saving or renaming, deleting a missing note sends not even the first event, so no
    // listener acts for a deletion that will not happen.
    EXPECT_TRUE(heard.empty());
}

TEST_F(NoteStore, FailingListenerAfterTheChangeLeavesItCommitted) {
    const Note note = create_note("Plan", "old", work);
    ScopedHandler failing(events::NOTE_SAVED, [](const EventArgs&) { throw std::runtime_error("no sound"); });
    // The error reaches the caller although the text is stored, so an exception from a save does
    // not mean that nothing was saved.
    EXPECT_THROW(update_note_content(note.id, "new"), std::runtime_error);
    EXPECT_EQ(get_note(note.id).content, "new");
}

TEST_F(NoteStore, ListsADirectoryByLowerCasedNameThenByName) {
    // As in a file where duplicate names kept the unique index from being made.
    database().execute(R"(DROP INDEX "note_parent_name_nocase")");
    for (const char* name : {"cherry", "Äpfel", "b", "Zebra", "apple", "B"}) {
        // No content is given, so it is NULL in these rows until the UPDATE below fills in all but
        // "b".
        database().execute(R"(INSERT INTO "note" ("name", "parent_id") VALUES (?, ?))", {name, other});
    }
    create_note("elsewhere", "", work);
    // lower() folds only A-Z, so "Äpfel" sorts after every ASCII name; "B" and "b" tie on the first
    // key and fall back to byte order.
    EXPECT_EQ(names_in(other), (std::vector<std::string>{"apple", "B", "b", "cherry", "Zebra", "Äpfel"}));

    // The listing without contents has the same notes in the same order; each content is read
    // apart, a missing one as the empty text.
    database().execute(R"(UPDATE "note" SET "content" = 'text of ' || "name" WHERE "name" != 'b')");
    const std::vector<Note> full = get_notes_by_category(other);
    const std::vector<Note> bare = get_notes_without_content_by_category(other);
    // The loop below uses one index for both lists, so their sizes must agree before it runs.
    ASSERT_EQ(bare.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(full[i].name);
        EXPECT_EQ(bare[i].id, full[i].id);
        EXPECT_EQ(bare[i].name, full[i].name);
        EXPECT_EQ(bare[i].modified_at, full[i].modified_at);
        EXPECT_EQ(bare[i].kind, full[i].kind);
        // The text is left out here even for the notes that have one; get_note_content fetches it
        // by id.
        EXPECT_EQ(bare[i].content, "");
        EXPECT_EQ(get_note_content(full[i].id), full[i].content);
    }
    EXPECT_EQ(get_note_content(full[2].id), "");  // "b" has none
    EXPECT_THROW(get_note_content(9999), NoteDoesNotExist);
}

TEST_F(NoteStore, MoveIsAllOrNothingAndAnnouncedAfterTheCommit) {
    const Note a = create_note("A", "", work);
    const Note b = create_note("B", "", work);
    create_note("b", "", other);
    heard.clear();

    // "A" could move, but "B" meets the "b" already there. The refusal of one must leave both in
    // their old directory.
    EXPECT_THROW(move_notes({a.id, b.id}, other), IntegrityError);
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_move"}));
    EXPECT_EQ(heard[0].args.names(), (std::vector<std::string>{"note_ids", "target_category_id"}));

    heard.clear();
    std::vector<std::string> seen_by_other_reader;
    // Reads the file through the second connection while the event is being sent, so it finds "A"
    // in the new directory only if the move is already committed.
    ScopedHandler check(events::NOTES_MOVED, [&](const EventArgs&) { seen_by_other_reader = committed_names(other); });
    // The missing id 404 is passed over, so the result counts one note, while the event below
    // carries both ids as they were asked for.
    EXPECT_EQ(move_notes({a.id, 404}, other), 1);
    EXPECT_EQ(seen_by_other_reader, (std::vector<std::string>{"A", "b"}));
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_move", "notes_moved"}));
    EXPECT_FALSE(heard[0].in_transaction);
    EXPECT_FALSE(heard[1].in_transaction);
    EXPECT_EQ(heard[1].args.get<IdList>("note_ids"), (IdList{a.id, 404}));
    EXPECT_EQ(heard[1].args.get<std::int64_t>("target_category_id"), other);

    // Into the directory that holds them already: counted, nothing changes.
    EXPECT_EQ(move_notes({a.id}, other), 1);

    heard.clear();
    // An empty list is no error: both events are sent, with an empty list of ids.
    EXPECT_EQ(move_notes({}, other), 0);
    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_note_move", "notes_moved"}));
    EXPECT_TRUE(heard[1].args.get<IdList>("note_ids").empty());

    // Directory 999 does not exist, so the database refuses the move and the note stays where it
    // was.
    EXPECT_THROW(move_notes({a.id}, 999), IntegrityError);
    EXPECT_EQ(get_note(a.id).parent_id, other);
}

TEST_F(NoteStore, CopyIntoItsOwnDirectoryNumbersTheNameAndAnnouncesAfterTheCommit) {
    const Note a = create_note("A", "body", work, CHECKLIST);
    // The source has an unsaved draft, which must not be carried over to the copies.
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, 'unsaved'))", {a.id});
    heard.clear();
    std::vector<std::vector<std::string>> seen_by_other_reader;
    // Notes what another reader sees at each event, so a copy announced before its commit would be
    // missing from the list.
    ScopedHandler check(events::NOTE_CREATED, [&](const EventArgs&) { seen_by_other_reader.push_back(committed_names(work)); });

    const std::vector<Note> first = copy_notes({a.id, a.id}, work);  // the same id twice: one copy
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "A (2)");
    // A second call starts from the stored names, finds "A" and "A (2)" taken and goes on to 3.
    const std::vector<Note> second = copy_notes({a.id}, work);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].name, "A (3)");

    // Two calls give two events: copying sends note_created but no before_note_create.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"note_created", "note_created"}));
    for (const auto& h : heard) EXPECT_FALSE(h.in_transaction);
    EXPECT_EQ(heard[0].args.get<Note>("note").id, first[0].id);
    EXPECT_EQ(seen_by_other_reader[0], (std::vector<std::string>{"A", "A (2)"}));

    const Note copy = get_note(first[0].id);
    EXPECT_NE(copy.id, a.id);
    EXPECT_EQ(copy.content, "body");
    EXPECT_EQ(copy.kind, CHECKLIST);
    EXPECT_TRUE(copy.created_at.has_value());
    EXPECT_FALSE(database().fetch_one(R"(SELECT 1 FROM "draft" WHERE "note_id" = ?)", {copy.id}));
}

TEST_F(NoteStore, CopySeesItsOwnCopiesAndRollsBackAsAWhole) {
    const Note upper = create_note("A", "", work);
    const Note lower = create_note("a", "", other);
    // The ids are given against their order of creation, and 404 belongs to no note: it is left
    // out without an error.
    const std::vector<Note> copies = copy_notes({lower.id, upper.id, 404}, work);
    ASSERT_EQ(copies.size(), 2u);
    // Read in id order: "A" is copied first and takes "A (2)"; "a" then takes "a (3)".
    EXPECT_EQ(copies[0].name, "A (2)");
    // "a" meets "A", and "a (2)" meets the "A (2)" made a moment earlier in the same call, so 3 is
    // the first free number. A check against only the names stored before the call would miss
    // that.
    EXPECT_EQ(copies[1].name, "a (3)");

    heard.clear();
    EXPECT_THROW(copy_notes({upper.id}, 999), IntegrityError);
    // The failed copy sends no event, since events wait until the whole set is committed.
    EXPECT_TRUE(heard.empty());
}

TEST_F(NoteStore, CopiesOfOneNameTakeTheFreeNumbersInTurn) {
    create_note("a", "", work);
    create_note("a (3)", "", work);
    std::vector<std::int64_t> sources;
    // One directory cannot hold two notes named "a", so each of the 40 sources gets a directory of
    // its own.
    for (int i = 0; i < 40; ++i) {
        const auto folder = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, 1))",
                                              {"from " + std::to_string(i)});
        sources.push_back(create_note("a", "", folder).id);
    }
    std::vector<std::string> expected{"a (2)"};
    // "a" and "a (3)" are taken, so the 40 copies get 2 and then 4 to 42, which is 1 + 39 names.
    for (int n = 4; n <= 42; ++n) expected.push_back("a (" + std::to_string(n) + ")");
    std::vector<std::string> names;
    for (const Note& copy : copy_notes(sources, work)) names.push_back(copy.name);
    EXPECT_EQ(names, expected);
}

TEST_F(NoteStore, CopyKeepsTheSourcesContentAndKindAsStored) {
    // SqlValue() is NULL and SqlValue("") an empty text. The rows are inserted by SQL so that each
    // is stored in exactly that form.
    struct Case {
        const char* name;
        SqlValue content;
        SqlValue kind;
    } cases[] = {
        {"Never written", SqlValue(), SqlValue()},
        {"Emptied", SqlValue(""), SqlValue()},
        {"List", SqlValue("- [ ] milk"), SqlValue(CHECKLIST)},
    };
    std::vector<std::int64_t> ids;
    for (const Case& c : cases)
        ids.push_back(database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id", "kind") VALUES (?, ?, ?, ?))",
                                        {c.content, c.name, work, c.kind}));

    const std::vector<Note> copies = copy_notes(ids, other);

    ASSERT_EQ(copies.size(), std::size(cases));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Read as raw values, because a text read through the store shows a missing content as
        // empty and would hide the difference.
        const auto row = database().fetch_one(R"(SELECT "content", "kind" FROM "note" WHERE "id" = ?)", {copies[i].id});
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)[0], cases[i].content) << "a NULL content stays NULL, an empty one empty";
        EXPECT_EQ((*row)[1], cases[i].kind);
    }
}

// The clash test may call a name taken that the index would admit, but must not call one free that
// the index refuses. The index folds only ASCII letters; the clash test also compares fully
// lowered names.
TEST_F(NoteStore, ClashTestIsNeverLaxerThanTheUniqueIndex) {
    const Note plan = create_note("Plan", "", work);
    const Note uber = create_note("Über", "", work);
    create_note("über", "", other);

    struct Case {
        const char* name;
        std::int64_t directory;
        // The id of a note to leave out, so that a note can keep its own name without clashing
        // with itself.
        std::optional<std::int64_t> exclude;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"plan", work, std::nullopt, true},
        {" \tPLAN\u00a0", work, std::nullopt, true},
        {"Plan", other, std::nullopt, false},
        {"Plan", work, plan.id, false},
        {"Über", work, std::nullopt, true},    // the index's key of the candidate meets the stored one
        {"über", work, std::nullopt, false},   // the index admits it as well
        {"ÜBER", other, std::nullopt, true},   // "über" stored: the full lowering meets it
        {"Über", work, uber.id, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_note_exists(c.name, c.directory, c.exclude), c.taken) << c.name;
    }

    // The copy must see that the stored "Über" takes its name. If the test compared only a fully
    // lowered candidate with the index's key, "über" would not meet "Über" and the insert would be
    // refused.
    const std::vector<Note> copies = copy_notes({uber.id}, work);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, "Über (2)");
}

// DirectoryNames answers from memory what check_note_exists asks the database each time. The two
// must agree whether the names were read in one go or added one by one.
TEST_F(NoteStore, NamesReadOnceAnswerAsTheClashTestDoes) {
    const std::vector<std::string> stored = {"Plan", "Über", "  padded  ", "Straße", "MiXeD Case"};
    const std::int64_t fresh = database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('Fresh', 1))");
    // Starts from an empty directory and is not read again, so what it knows comes from the add
    // calls alone.
    DirectoryNames learned = DirectoryNames::of_notes(fresh);  // told each name as it is stored
    for (const std::string& name : stored) {
        create_note(name, "", work);
        create_note(name, "", fresh);
        // create_note stores the trimmed name, so the trimmed name is what must be added: "
        // padded  " is stored as "padded".
        learned.add(normalize_name(name));
    }
    // Read only after the loop: an object made earlier would not know the names stored since.
    const DirectoryNames read = DirectoryNames::of_notes(work);

    for (const char* candidate : {"plan", " \tPLAN\u00a0", "Über", "über", "ÜBER", "uber", "padded", "PADDED ",
                                  "Straße", "STRASSE", "strasse", "mixed case", "MIXED CASE", "Plan (2)", ""}) {
        SCOPED_TRACE(candidate);
        // The expected answer comes from the database test itself, so this checks that they agree
        // and not what the answer is for each spelling.
        const bool expected = check_note_exists(candidate, work);
        EXPECT_EQ(read.taken(candidate), expected);
        EXPECT_EQ(learned.taken(candidate), expected);
    }

    // Directories: the root's level is read with an absent parent.
    EXPECT_TRUE(DirectoryNames::of_subdirectories(std::nullopt).taken("ROOT"));
    EXPECT_TRUE(DirectoryNames::of_subdirectories(1).taken("FRESH"));
    // "Fresh" lies under directory 1, not under "Work": only the direct children of a directory
    // count.
    EXPECT_FALSE(DirectoryNames::of_subdirectories(work).taken("Fresh"));
}

// Spellings that the clash test takes for one name ("plan", " PLAN") share one count: each is
// given the name _unique_name would give it, at a few tests a name whatever the spellings.
TEST_F(NoteStore, SpellingsOfOneNameShareTheirNumbering) {
    // Three kinds of leading space times 2^5 choices of case give 96 spellings of one five-letter
    // name.
    std::vector<std::string> spellings;
    const std::vector<std::pair<std::string, std::string>> letters = {
        {"p", "P"}, {"l", "L"}, {"\u00fc", "\u00dc"}, {"\u03c3", "\u03a3"}, {"\u00df", "\u1e9e"}};
    for (const char* lead : {"", " ", "\u00a0\t"})
        for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
            // Bit i of the mask picks the capital of letter i. Mask 5 has bits 0 and 2 set and
            // gives "PlÜσß".
            std::string name = lead;
            for (std::size_t i = 0; i < letters.size(); ++i)
                name += (mask >> i & 1) ? letters[i].second : letters[i].first;
            spellings.push_back(name);
        }

    DirectoryNames names = DirectoryNames::of_notes(work);
    std::int64_t tests = 0;
    const NameTakenTest counted = [&](const std::string& candidate) {
        ++tests;
        return names.taken(candidate);
    };
    // The reference asks through this one, so that only the questions of the numbering are
    // counted.
    const NameTakenTest uncounted = [&](const std::string& candidate) { return names.taken(candidate); };
    // Made for names compared as the store compares them, so that spellings with other spaces or
    // another case can share a count.
    NameNumbering numbering = NameNumbering::of_stored_names();
    std::size_t asked = 0;
    for (int round = 0; round < 20; ++round)
        for (const std::string& spelling : spellings) {
            const std::string expected = _unique_name(spelling, uncounted);
            const std::string given = numbering.unique(spelling, counted);
            ASSERT_EQ(given, expected) << spelling;
            // Both answers were worked out from the same names; only then is the new one added,
            // trimmed as it would be stored. No note is written, as the names in memory are
            // enough.
            names.add(normalize_name(given));
            ++asked;
        }
    // Spellings apart only in the case of a letter beyond ASCII are names apart to the store, but
    // each meets the numbers of the all-lower spelling: its count passes over those once.
    EXPECT_LE(tests, 4 * static_cast<std::int64_t>(asked));
}

// The root has no parent, so its level is asked for with an absent one. In SQL nothing equals
// NULL, so a plain comparison with the parent would not find "ROOT" there.
TEST_F(NoteStore, DirectoryClashTestServesTheRootsMissingParent) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> parent;
        // The id of a directory to leave out: "work" is free for the directory "Work" itself,
        // which makes a change of case possible.
        std::optional<std::int64_t> exclude;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"work", 1, std::nullopt, true},
        {"work", 1, work, false},
        {"Work", work, std::nullopt, false},
        {"ROOT", std::nullopt, std::nullopt, true},
        {"root", 1, std::nullopt, false},
        {"Work", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_category_exists(c.name, c.parent, c.exclude), c.taken) << c.name;
    }
    database().execute(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('Über', 1))");
    EXPECT_TRUE(check_category_exists("Über", 1));
    // The numbering takes any test for taken names, so directories are numbered by the same rule
    // as notes.
    EXPECT_EQ(_unique_name("Über", [](const std::string& c) { return check_category_exists(c, 1); }), "Über (2)");
}

}  // namespace
}  // namespace pagewell::store
