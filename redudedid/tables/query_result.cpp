/*
 * Drives a table writer through one complete table and returns the text it built. The keys fix
 * both the columns and their order, and each record is searched by key, so records may hold their
 * pairs in different orders or lack some. The writer's virtual methods decide the format.
 */
#include "redudedid/tables/query_result.h"

namespace redudedid {

std::string query_result_text(const std::vector<QueryRecord>& res_dl, Table& tm, const std::string& table_title,
                              const std::optional<std::vector<std::string>>& desired_keys) {
    if (res_dl.empty()) return {};
    std::vector<std::string> keys;
    if (desired_keys) {
        keys = *desired_keys;
    } else {
        for (const auto& kv : res_dl.front()) keys.push_back(kv.first);
    }
    if (keys.empty()) return {};

    tm.new_table();
    // The count must be set before the title and the rows: titles span it in the markup formats,
    // and ExtendedTextTable rejects rows of another size.
    tm.set_col_cnt(static_cast<int>(keys.size()));
    tm.append_separator_line();
    tm.add_title(table_title);
    tm.new_tbody();
    tm.append_separator_line();
    tm.append_row(std::vector<Cell>(keys.begin(), keys.end()), "h");
    tm.append_separator_line();
    for (const QueryRecord& rec : res_dl) {
        std::vector<Cell> cells;
        for (const std::string& key : keys) {
            Cell value;  // a record without the key shows the absent value
            // The first pair with the key wins if a record holds it twice.
            for (const auto& kv : rec)
                if (kv.first == key) { value = kv.second; break; }
            if (value.kind() == CellKind::Text) value = Cell(tm.outside_text(value.text()));
            cells.push_back(value);
        }
        tm.append_row(cells);
    }
    tm.end_tbody();
    tm.end_table();
    return tm.write_table();
}

}  // namespace redudedid
