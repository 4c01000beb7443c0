#pragma once

// Compacting the database file on the user's cleanup command.

namespace pagewell::store {

// Announces "before_vacuum" (whose listener takes the "cleanup" backup; a failure there stops
// everything), runs VACUUM on the shared connection, then announces "vacuumed".
void vacuum_db();

}  // namespace pagewell::store
