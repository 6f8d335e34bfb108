// SQLite's usual text dump of a database: a transaction holding, for each
// table in name order, its CREATE statement and one INSERT per row, then the
// indexes, triggers and views.
#pragma once

#include <string>
#include <vector>

#include "redudedid/database/sqlite_connection.h"

namespace redudedid {

// Each statement ends with ";" and keeps the line breaks of its CREATE text.
std::vector<std::string> sql_dump(sqlite_connection& conn);

}  // namespace redudedid
