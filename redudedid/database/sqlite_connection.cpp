/*
 * Wraps SQLite handles so that destructors release them and failures arrive as exceptions. A
 * connection prepares statements; a statement is bound, stepped until step() returns false, and
 * read column by column in between. rows() and named_rows() do that whole cycle and return copies.
 * Result codes meaning busy or locked become sqlite_contention, others sqlite_error, except that a
 * failed open throws plain sqlite_error.
 */
#include "redudedid/database/sqlite_connection.h"

#include <sqlite3.h>

#include <utility>

namespace redudedid {
namespace {

// Must run before another call on the connection replaces its last error message.
[[noreturn]] void fail(sqlite3* db, int rc) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (is_contention_code(rc)) throw sqlite_contention(rc, message);
    throw sqlite_error(rc, message);
}

}  // namespace

bool is_contention_code(int code) {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
    // SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Compiles the first statement in the text. The length is passed along, so the view needs no
// terminating zero. On failure SQLite leaves stmt_ null, so nothing is left to finalize when the
// constructor throws.
sqlite_statement::sqlite_statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_,
                                      nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
}

sqlite_statement::sqlite_statement(sqlite_statement&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), stmt_(std::exchange(o.stmt_, nullptr)) {}

sqlite_statement& sqlite_statement::operator=(sqlite_statement&& o) noexcept {
    if (this != &o) {
        // The old statement is finalized before its pointer is overwritten, or it would leak;
        // finalizing null does nothing.
        sqlite3_finalize(stmt_);
        db_ = std::exchange(o.db_, nullptr);
        stmt_ = std::exchange(o.stmt_, nullptr);
    }
    return *this;
}

sqlite_statement::~sqlite_statement() { sqlite3_finalize(stmt_); }

void sqlite_statement::bind(const std::vector<db_value>& params) {
    // SQLite refuses to bind to a statement that is mid-run, hence the reset. Resetting keeps old
    // bindings, so they are cleared separately, and parameters beyond the given list read as null.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (std::size_t k = 0; k < params.size(); ++k) {
        // SQLite numbers parameters from 1, so params[0] goes to ?1.
        const int i = static_cast<int>(k) + 1;
        const db_value& v = params[k];
        int rc = SQLITE_OK;
        // Text is bound with SQLITE_TRANSIENT, which makes SQLite copy it, so params need not
        // outlive this call.
        if (const auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(stmt_, i, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt_, i, *d);
        else if (const auto* s = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text(stmt_, i, s->data(), static_cast<int>(s->size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(stmt_, i);
        if (rc != SQLITE_OK) fail(db_, rc);
    }
}

bool sqlite_statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The reset ends the failed run but keeps its error, so fail() still finds the message.
    sqlite3_reset(stmt_);
    fail(db_, rc);
}

void sqlite_statement::run(const std::vector<db_value>& params) {
    bind(params);
    while (step()) {
    }
    // Resetting at once ends the run, so the finished statement does not wait for its next use to
    // be reset.
    sqlite3_reset(stmt_);
}

void sqlite_statement::reset() { sqlite3_reset(stmt_); }

int sqlite_statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string sqlite_statement::column_name(int i) const {
    const char* name = sqlite3_column_name(stmt_, i);
    return name ? name : "";
}

// Needs a current row, that is, a step() that returned true. The result is a copy and outlives the
// next step.
db_value sqlite_statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(stmt_, i)};
        case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
        case SQLITE_NULL: return std::monostate{};
        default: {
            // Text and blobs both land here. The text is fetched before its byte count because
            // fetching may convert the value; the explicit length keeps embedded zero bytes.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            const int n = sqlite3_column_bytes(stmt_, i);
            return std::string(p ? p : "", static_cast<std::size_t>(n));
        }
    }
}

db_row sqlite_statement::row() const {
    db_row out;
    const int n = column_count();
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(column(i));
    return out;
}

// Pairs are appended in column order, so two columns with one name both stay.
db_named_row sqlite_statement::named_row() const {
    db_named_row out;
    const int n = column_count();
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.emplace_back(column_name(i), column(i));
    return out;
}

sqlite_connection::sqlite_connection(const std::string& path, int busy_ms) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. Its message is copied before
        // closing, and it is closed here because the destructor does not run after a throwing
        // constructor.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw sqlite_error(rc, message);
    }
    sqlite3_busy_timeout(db_, busy_ms);
}

// With close_v2, a connection that still has unfinalized statements is released once the last of
// them is finalized.
sqlite_connection::~sqlite_connection() { sqlite3_close_v2(db_); }

// Execution stops at the first failing statement; what earlier ones did stays unless a transaction
// is rolled back.
void sqlite_connection::exec_script(const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // Copied first, since the next line frees SQLite's buffer.
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (is_contention_code(rc)) throw sqlite_contention(rc, message);
        throw sqlite_error(rc, message);
    }
}

// The statement keeps a plain pointer to the connection and does not own it, so it should be
// destroyed first.
sqlite_statement sqlite_connection::prepare(std::string_view sql) {
    return sqlite_statement(db_, sql);
}

std::vector<db_row> sqlite_connection::rows(std::string_view sql,
                                            const std::vector<db_value>& params) {
    sqlite_statement st = prepare(sql);
    st.bind(params);
    std::vector<db_row> out;
    while (st.step()) out.push_back(st.row());
    return out;
}

std::vector<db_named_row> sqlite_connection::named_rows(std::string_view sql,
                                                        const std::vector<db_value>& params) {
    sqlite_statement st = prepare(sql);
    st.bind(params);
    std::vector<db_named_row> out;
    while (st.step()) out.push_back(st.named_row());
    return out;
}

}  // namespace redudedid
