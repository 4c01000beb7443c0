/*
 * Saving empties the draft table before it inserts, which is why get_draft can read with LIMIT 1
 * and no ordering.
 */
#include "store/drafts.h"

#include "store/database.h"
#include "store/record_rows.h"

namespace pagewell::store {

void save_draft(std::int64_t note_id, const std::string& content) {
    Database& db = database();
    db.atomic([&] {
        // OR REPLACE alone would remove only a row that clashes with the new one.
        db.execute(R"(DELETE FROM "draft")");
        db.execute(R"(INSERT OR REPLACE INTO "draft" ("note_id", "content") VALUES (?, ?))", {note_id, content});
    });
}

std::optional<Draft> get_draft() {
    const auto drafts = select_drafts(R"(SELECT "note_id", "content" FROM "draft" LIMIT 1)");
    if (drafts.empty()) return std::nullopt;
    return drafts.front();
}

void clear_draft() {
    database().execute(R"(DELETE FROM "draft")");
}

}  // namespace pagewell::store
