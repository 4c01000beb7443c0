/*
 * Brackets VACUUM with two events; an exception at any step skips the later ones.
 */
#include "store/vacuum.h"

#include "store/database.h"
#include "store/events.h"

namespace pagewell::store {

void vacuum_db() {
    hooks().emit(events::BEFORE_VACUUM);
    database().execute("VACUUM");
    hooks().emit(events::VACUUMED);
}

}  // namespace pagewell::store
