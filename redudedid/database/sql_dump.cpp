/*
 * Writes a database out as a list of SQL statements that can rebuild it. sql_dump reads the schema
 * from sqlite_master, and append_rows lets SQLite itself compose the INSERT text of each table.
 * All reads share one transaction on the caller's connection, which must not have one open
 * already, since SQLite does not nest BEGIN.
 */
#include "redudedid/database/sql_dump.h"

namespace redudedid {
namespace {

// Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// One INSERT statement per row, its values written by SQL's quote().
void append_rows(sqlite_connection& conn, const std::string& table,
                 std::vector<std::string>& out) {
    const std::string ident = quoted_identifier(table);
    std::string columns;
    // Field 1 of a table_info row is the column name. For columns Id and Name the query selects
    // quote("Id")||','||quote("Name"), giving lines such as INSERT INTO "Artist" VALUES(1,'x').
    // quote() turns null into the word NULL; a bare null would make the whole concatenation null.
    for (const auto& info : conn.rows("PRAGMA table_info(" + ident + ")")) {
        if (!columns.empty()) columns += "||','||";
        columns += "quote(" + quoted_identifier(db_value_text(info.at(1))) + ")";
    }
    if (columns.empty()) return;
    // The table name travels as a bound value, so any name is safe in it.
    std::string sql = "SELECT 'INSERT INTO '||?1||' VALUES('||" + columns + "||')' FROM " +
                      ident + ";";
    sqlite_statement st = conn.prepare(sql);
    st.bind({ident});
    while (st.step()) out.push_back(db_value_text(st.column(0)) + ";");
}

}  // namespace

std::vector<std::string> sql_dump(sqlite_connection& conn) {
    std::vector<std::string> out{"BEGIN TRANSACTION;"};
    // A read transaction gives the dump one consistent state of the file.
    conn.exec_script("BEGIN;");
    // BEGIN stays outside the try, so if it fails, no transaction of the caller is rolled back.
    try {
        const auto tables = conn.rows(
            "SELECT \"name\", \"type\", \"sql\" FROM \"sqlite_master\" "
            "WHERE \"sql\" NOT NULL AND \"type\" == 'table' ORDER BY \"name\"");
        for (const auto& t : tables) {
            const std::string name = db_value_text(t.at(0));
            // SQLite creates this table itself along with the first autoincrement table, so the
            // dump empties and refills it instead of creating it.
            if (name == "sqlite_sequence") {
                out.push_back("DELETE FROM \"sqlite_sequence\";");
            } else if (name == "sqlite_stat1") {
                // ANALYZE makes the statistics table exist before its rows are inserted.
                out.push_back("ANALYZE \"sqlite_master\";");
            } else if (name.rfind("sqlite_", 0) == 0) {
                // Other internal tables are left out, rows included.
                continue;
            } else {
                out.push_back(db_value_text(t.at(2)) + ";");
            }
            append_rows(conn, name, out);
        }
        // Indexes and triggers come after the rows, so triggers do not fire during a reload.
        // Automatic indexes have no SQL text and are filtered out.
        const auto others = conn.rows(
            "SELECT \"name\", \"type\", \"sql\" FROM \"sqlite_master\" "
            "WHERE \"sql\" NOT NULL AND \"type\" IN ('index', 'trigger', 'view')");
        for (const auto& o : others) out.push_back(db_value_text(o.at(2)) + ";");
        conn.exec_script("COMMIT;");
    } catch (...) {
        // A failing rollback is swallowed so that the first error reaches the caller.
        try {
            conn.exec_script("ROLLBACK;");
        } catch (...) {
        }
        throw;
    }
    out.push_back("COMMIT;");
    return out;
}

}  // namespace redudedid
