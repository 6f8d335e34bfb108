// Query records laid out through any table writer: a title, a head row of
// the keys and one row per record.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "redudedid/tables/table.h"

namespace redudedid {

// One query record: (key, value) pairs in their order.
using QueryRecord = std::vector<std::pair<std::string, Cell>>;

// Columns are `desired_keys` (absent: the first record's keys in order);
// empty text when there are no records or no columns. Text values are made
// inert for the table's format.
std::string query_result_text(const std::vector<QueryRecord>& res_dl, Table& tm, const std::string& table_title,
                              const std::optional<std::vector<std::string>>& desired_keys = std::nullopt);

}  // namespace redudedid
