#include "redudedid/database/query_table.h"

namespace redudedid {

Cell to_cell(const db_value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return Cell(static_cast<long long>(*i));
    if (const auto* d = std::get_if<double>(&value)) return Cell(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return Cell(*s);
    return Cell();
}

std::string query_table_text(const std::vector<db_named_row>& rows, Table& table,
                             const std::string& title, const std::vector<std::string>& keys) {
    if (rows.empty() || keys.empty()) return {};
    table.new_table();
    table.set_col_cnt(static_cast<int>(keys.size()));
    table.append_separator_line();
    table.add_title(title);
    table.new_tbody();
    table.append_separator_line();
    table.append_row(std::vector<Cell>(keys.begin(), keys.end()), "h");
    table.append_separator_line();
    for (const auto& r : rows) {
        std::vector<Cell> cells;
        cells.reserve(keys.size());
        for (const auto& key : keys) cells.push_back(to_cell(named_value(r, key)));
        table.append_row(cells);
    }
    table.end_tbody();
    table.end_table();
    return table.write_table();
}

}  // namespace redudedid
