// The local DR database's table layout.
#pragma once

#include <string>

namespace redudedid {

// The schema version the meter writes and reads.
inline constexpr int current_db_version = 1;

// SQLite's schema cookie of a file freshly built from the version-1 script:
// one step per CREATE TABLE and CREATE INDEX statement.
inline constexpr int fresh_schema_cookie = 21;

// The SQL script that creates the version-1 tables, indexes and fixed rows
// of a new database file; it is run as a whole.
const std::string& ovra_db_main_structure_v1();

}  // namespace redudedid
