// A small RAII layer over the SQLite C API: one connection, prepared
// statements with bound parameters, and errors as exceptions.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/database/db_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace redudedid {

// An error reported by SQLite; what() is SQLite's own message.
class sqlite_error : public std::runtime_error {
public:
    sqlite_error(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Another writer got in the way: the file was locked past the busy timeout,
// or changed under an open insert session. Trying again later may succeed.
class sqlite_contention : public sqlite_error {
public:
    using sqlite_error::sqlite_error;
};

// True for SQLite's "busy" and "locked" results (extended forms included).
bool is_contention_code(int code);

class sqlite_statement {
public:
    sqlite_statement(sqlite3* db, std::string_view sql);
    sqlite_statement(sqlite_statement&&) noexcept;
    sqlite_statement& operator=(sqlite_statement&&) noexcept;
    ~sqlite_statement();

    // Clears the previous bindings and binds `params` positionally (?1, ?2 ...).
    void bind(const std::vector<db_value>& params);
    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs the statement to its end with `params`, ready to be used again.
    void run(const std::vector<db_value>& params);
    void reset();

    int column_count() const;
    std::string column_name(int i) const;
    db_value column(int i) const;
    db_row row() const;
    db_named_row named_row() const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class sqlite_connection {
public:
    // Opens (creating when missing) the database file at `path` read-write.
    // Waits up to `busy_ms` for a lock held by another connection.
    explicit sqlite_connection(const std::string& path, int busy_ms = 5000);
    sqlite_connection(const sqlite_connection&) = delete;
    sqlite_connection& operator=(const sqlite_connection&) = delete;
    ~sqlite_connection();

    // Runs every statement of `sql` (no parameters, no results).
    void exec_script(const std::string& sql);
    sqlite_statement prepare(std::string_view sql);
    // Runs one statement with parameters and returns all its rows.
    std::vector<db_row> rows(std::string_view sql, const std::vector<db_value>& params = {});
    std::vector<db_named_row> named_rows(std::string_view sql,
                                         const std::vector<db_value>& params = {});
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace redudedid
