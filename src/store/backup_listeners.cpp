/*
 * Ties backups to the event bus: each listener calls create_backup during a BEFORE_ event, with a
 * reason that ends up in the backup's file name.
 */
#include "store/backup_listeners.h"

#include "store/backup.h"
#include "store/events.h"

#include <cstdint>
#include <string>

namespace pagewell::store {

void ensure_backup_listeners() {
    // The store runs on the GUI thread only, so a plain flag is enough.
    static bool registered = false;
    if (registered) return;
    registered = true;

    Hooks& bus = hooks();
    // Nothing is caught here, so an error from create_backup leaves the listener; its empty
    // result, for a missing database file, is ignored.
    bus.on(events::BEFORE_NOTE_DELETE, [](const EventArgs& args) {
        create_backup("delete-note-" + std::to_string(args.get<std::int64_t>("note_id")));
    });
    bus.on(events::BEFORE_CATEGORY_DELETE, [](const EventArgs& args) {
        create_backup("delete-category-" + std::to_string(args.get<std::int64_t>("category_id")));
    });
    bus.on(events::BEFORE_VACUUM, [](const EventArgs&) { create_backup("cleanup"); });
    bus.on(events::BEFORE_RESTORE, [](const EventArgs&) { create_backup("before-restore"); });
}

}  // namespace pagewell::store
