// A thin hold on SQLite for the index: a connection and prepared statements
// with bound parameters only (no value is ever written into SQL text).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collection/collection.h"

namespace collection::sql {

class Db {
public:
    // Throws IndexError(io or damaged) when it cannot be opened.
    Db(const std::string& path, int flags);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() const { return db_; }
    // Runs statements without parameters; throws IndexError with `what`.
    void exec(const char* sql);
    // Throws IndexError for a result code that is not OK/ROW/DONE.
    void check(int rc, const char* what) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

class Stmt {
public:
    Stmt(const Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, std::string_view text);
    Stmt& bind(int i, std::int64_t value);
    Stmt& bind(int i, int value) { return bind(i, static_cast<std::int64_t>(value)); }
    Stmt& bind(int i, double value);
    Stmt& bind_null(int i);
    Stmt& bind_blob(int i, std::string_view bytes);
    template <typename T>
    Stmt& bind(int i, const std::optional<T>& v) {
        return v ? bind(i, *v) : bind_null(i);
    }
    Stmt& bind(int i, const std::optional<long long>& v) {
        return v ? bind(i, static_cast<std::int64_t>(*v)) : bind_null(i);
    }

    // True while a row is there; throws IndexError on failure.
    bool step();
    void run() {
        step();
        reset();
    }
    void reset();

    bool is_null(int col) const;
    std::string text(int col) const;
    std::optional<std::string> opt_text(int col) const;
    std::int64_t integer(int col) const;
    std::optional<long long> opt_integer(int col) const;
    std::optional<double> opt_real(int col) const;
    std::optional<std::string> opt_blob(int col) const;

private:
    const Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE .. COMMIT; rolled back when left by an exception.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace collection::sql
