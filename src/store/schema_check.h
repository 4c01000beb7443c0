#pragma once

// Whether a database holds exactly the tables, columns, indexes, triggers and views this program
// makes: a restore lets a backup replace the live notes only when it does.

#include "store/database.h"

#include <optional>
#include <string>

namespace pagewell::store {

// The first way in which the schema of `candidate` differs from the one this program makes at
// the current version, in words such as `table note has no column "id"`; none when they agree.
// Definitions are compared for their meaning: quoting, letter case, white space and comments do
// not count, and neither does the order of a table's columns and constraints (the migrations add
// columns where SQLite puts them). The two unique name indexes may be missing, as in a file whose
// migration found clashing names; SQLite's own statistics tables may be present.
// Call it on a database whose schema has been prepared (prepare_schema_of); when preparing it
// failed part of the way, compare only what it has, since what is missing may be what the steps
// that did not run would have made.
enum class SchemaExtent { Whole, PresentOnly };
std::optional<std::string> difference_from_program_schema(Database& candidate,
                                                          SchemaExtent extent = SchemaExtent::Whole);

}  // namespace pagewell::store
