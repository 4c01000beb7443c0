#pragma once

// The store's own listeners on the event bus: an automatic backup before a note or a directory is
// deleted, before a cleanup and before a restore. A backup that fails stops the change.

namespace pagewell::store {

// Registers the four listeners on the process bus the first time it is called and does nothing
// after that, so opening the database again never makes a change take two backups. Opening the
// store calls it before anything else can reach the bus.
void ensure_backup_listeners();

}  // namespace pagewell::store
