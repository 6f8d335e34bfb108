/*
 * Turns database rows into cell records and hands them, with title and keys, to query_result_text,
 * which does the layout.
 */
#include "redudedid/database/query_table.h"

#include "redudedid/tables/query_result.h"

namespace redudedid {

Cell to_cell(const db_value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return Cell(static_cast<long long>(*i));
    if (const auto* d = std::get_if<double>(&value)) return Cell(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return Cell(*s);
    // A null value holds none of the three types above and becomes an empty Cell.
    return Cell();
}

std::string query_table_text(const std::vector<db_named_row>& rows, Table& table,
                             const std::string& title, const std::vector<std::string>& keys) {
    std::vector<QueryRecord> records;
    records.reserve(rows.size());
    for (const auto& r : rows) {
        QueryRecord rec;
        rec.reserve(r.size());
        // Columns keep the row's own order, and repeated names are kept.
        for (const auto& [key, value] : r) rec.emplace_back(key, to_cell(value));
        records.push_back(std::move(rec));
    }
    return query_result_text(records, table, title, keys);
}

}  // namespace redudedid
