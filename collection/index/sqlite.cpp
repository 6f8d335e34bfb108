/*
 * Wraps one SQLite connection and its prepared statements so that failures surface as IndexError
 * and destructors release the handles. Result codes are sorted by error_of into damaged, busy or
 * io, once the connection is open through Db::check. A statement is prepared, bound, stepped and
 * read column by column, then reset before it is bound again. Stmt and Transaction keep a
 * reference to their Db, which must outlive them.
 */
#include "collection/index/sqlite.h"

namespace collection::sql {

namespace {

IndexError error_of(int rc, const std::string& what, sqlite3* db) {
    const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Extended codes carry the primary one in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff gives 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return IndexError(IndexError::Kind::damaged, "El índice está dañado (" + detail + ")");
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return IndexError(IndexError::Kind::busy, "El índice está ocupado (" + detail + ")");
    return IndexError(IndexError::Kind::io, what + ": " + detail);
}

}  // namespace

Db::Db(const std::string& path, int flags) : path_(path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message lives in the handle, so it is read before the close. The destructor does not
        // run after a throwing constructor, so the close must happen here.
        IndexError e = error_of(rc, "No se puede abrir el índice " + path, db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw e;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (message) sqlite3_free(message);
    check(rc, "Error del índice");
}

void Db::check(int rc, const char* what) const {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    throw error_of(rc, what, db_);
}

Stmt::Stmt(const Db& db, const char* sql) : db_(db) {
    db_.check(sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr), "Error del índice");
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may die after the call. Parameters
    // count from 1, columns from 0.
    db_.check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "Error del índice");
    return *this;
}
Stmt& Stmt::bind_blob(int i, std::string_view bytes) {
    db_.check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT), "Error del índice");
    return *this;
}
Stmt& Stmt::bind(int i, std::int64_t value) {
    db_.check(sqlite3_bind_int64(stmt_, i, value), "Error del índice");
    return *this;
}
Stmt& Stmt::bind(int i, double value) {
    db_.check(sqlite3_bind_double(stmt_, i, value), "Error del índice");
    return *this;
}
Stmt& Stmt::bind_null(int i) {
    db_.check(sqlite3_bind_null(stmt_, i), "Error del índice");
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const int code = rc;
    sqlite3_reset(stmt_);
    db_.check(code, "Error del índice");
    return false;
}

void Stmt::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; without this a parameter left unbound would carry over
    // from the previous run.
    sqlite3_clear_bindings(stmt_);
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string Stmt::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}
std::optional<std::string> Stmt::opt_blob(int col) const {
    if (is_null(col)) return std::nullopt;
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}
std::int64_t Stmt::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
std::optional<long long> Stmt::opt_integer(int col) const {
    if (is_null(col)) return std::nullopt;
    return static_cast<long long>(integer(col));
}
std::optional<double> Stmt::opt_real(int col) const {
    if (is_null(col)) return std::nullopt;
    return sqlite3_column_double(stmt_, col);
}

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
Transaction::~Transaction() {
    // The result is ignored, since throwing during unwinding would end the program.
    if (!done_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}
void Transaction::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds, so a failed one is still rolled back.
    done_ = true;
}

}  // namespace collection::sql
