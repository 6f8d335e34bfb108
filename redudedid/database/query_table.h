// Query results laid out as a table text.
#pragma once

#include <string>
#include <vector>

#include "redudedid/database/db_value.h"
#include "redudedid/tables/table.h"

namespace redudedid {

// A database value as a table cell (null, whole number, real or text).
Cell to_cell(const db_value& value);

// The title, a header row of `keys` and one row per result in key order;
// an empty text when there are no rows or no keys.
std::string query_table_text(const std::vector<db_named_row>& rows, Table& table,
                             const std::string& title, const std::vector<std::string>& keys);

}  // namespace redudedid
