/*
 * Checks that saving leaves one draft at a time, writing through the draft calls and counting the
 * table's rows directly. SetUp opens the database and makes the two notes whose ids the drafts
 * refer to.
 */
#include "store/database.h"
#include "store/drafts.h"
#include "store/errors.h"
#include "store/notes.h"
#include "store/schema.h"
#include "store_fixture.h"

using namespace pagewell::store;
using pw_store_test::StoreTest;

namespace {

class Drafts : public StoreTest {
protected:
    void SetUp() override {
        init_db(db_path());
        first = create_note("First", "", ROOT_CATEGORY_ID).id;
        second = create_note("Second", "", ROOT_CATEGORY_ID).id;
    }

    // count(*) gives one row even for an empty table, so the result is dereferenced without a
    // test.
    static std::int64_t stored_drafts() { return database().fetch_one(R"(SELECT count(*) FROM "draft")")->operator[](0).as_int(); }

    std::int64_t first = 0;
    std::int64_t second = 0;
};

TEST_F(Drafts, EachSaveLeavesOnlyItsOwnDraft) {
    EXPECT_FALSE(get_draft());

    save_draft(first, "one");
    save_draft(first, "two");
    ASSERT_EQ(stored_drafts(), 1);
    EXPECT_EQ(get_draft()->note_id, first);
    EXPECT_EQ(get_draft()->content, "two");

    // A draft of another note replaces it: the draft offered at the next start is the latest one.
    save_draft(second, "");
    ASSERT_EQ(stored_drafts(), 1);
    EXPECT_EQ(get_draft()->note_id, second);
    EXPECT_EQ(get_draft()->content, "");

    clear_draft();
    EXPECT_FALSE(get_draft());
    // With no draft left, clearing again must pass quietly.
    clear_draft();
    EXPECT_EQ(stored_drafts(), 0);
}

TEST_F(Drafts, DraftOfAMissingNoteIsRefusedAndTheStoredOneStays) {
    save_draft(first, "keep me");
    // The sum is above both ids made in SetUp, so it names no note.
    EXPECT_THROW(save_draft(first + second + 100, "lost"), IntegrityError);
    ASSERT_EQ(stored_drafts(), 1);
    EXPECT_EQ(get_draft()->content, "keep me");
    // A transaction left open by the refused save would take in later writes.
    EXPECT_FALSE(database().in_transaction());
}

TEST_F(Drafts, ClearRemovesDraftsAnEarlierProgramLeftForSeveralNotes) {
    // The second note's row goes in first, so an answer by order of insertion would fail here.
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, 'b'), (?, 'a'))", {second, first});
    EXPECT_EQ(get_draft()->note_id, first) << "the lowest note id comes first";
    clear_draft();
    EXPECT_EQ(stored_drafts(), 0);
}

}  // namespace
