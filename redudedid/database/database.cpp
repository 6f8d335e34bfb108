/*
 * Guards one insert session and opens short-lived connections for the other operations. A session
 * goes from open_insert_session through insert_album and insert_track to commit_insert_session or
 * discard_insert_session; lock_db_ covers each of these steps, while the ids and pending rows are
 * kept by insert_session. Queries, the version and the validity check work beside an open session
 * on connections of their own.
 */
#include "redudedid/database/database.h"

#include <filesystem>

#include "redudedid/database/schema.h"
#include "redudedid/database/sql_dump.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"

namespace redudedid {
namespace {

// Instances alive in the process; guarded by instances_lock.
int instances = 0;
std::mutex instances_lock;

std::unique_ptr<sqlite_connection> connect() {
    return std::make_unique<sqlite_connection>(dr_database::db_path());
}

}  // namespace

// The throw comes before the count goes up, and a constructor that throws runs no destructor, so a
// refused object leaves the count right.
dr_database::dr_database() {
    std::lock_guard guard(instances_lock);
    if (instances > 0)
        throw database_error("Error: database.dr_database the database object is not unique !");
    ++instances;
}

dr_database::~dr_database() {
    std::lock_guard guard(instances_lock);
    --instances;
}

std::string dr_database::db_path() { return std::string(get_db_path()); }

bool dr_database::build_database() {
    {
        // The inner scope ends the building connection and the lock before db_version reads the
        // result back over a new connection.
        std::lock_guard guard(lock_db_);
        if (session_)
            throw database_error(
                "Error: database.build_database It's impossible to build the database during "
                "an insertion !");
        auto conn = connect();
        // One transaction: a failed build leaves no half-made schema behind.
        conn->exec_script("begin ;\n" + ovra_db_main_structure_v1() + "\ncommit ;");
    }
    return db_version() == current_db_version;
}

void dr_database::open_insert_session() {
    std::lock_guard guard(lock_db_);
    if (session_)
        throw database_error("Error: database.open_insert_session session already opened !");
    // When the connection or the constructor of the session throws, session_ is still null and
    // opening can be tried again.
    session_ = std::make_unique<insert_session>(connect());
}

std::int64_t dr_database::insert_album(const album_entry& album) {
    std::lock_guard guard(lock_db_);
    if (!session_)
        throw database_error(
            "Error: database.insert_album the insert session has not been opened !");
    return session_->add_album(album);
}

std::int64_t dr_database::insert_track(const track_entry& track) {
    std::lock_guard guard(lock_db_);
    if (!session_)
        throw database_error(
            "Error: database.insert_track the insert session has not been opened !");
    return session_->add_track(track);
}

void dr_database::commit_insert_session() {
    std::lock_guard guard(lock_db_);
    if (!session_)
        throw database_error(
            "Error: database.commit_insert_session the session has not been opened !");
    const std::string failed = "Error: database.commit_insert_session the results were not stored: ";
    try {
        // Contention has its own handler ahead of the general one, because
        // write_to_local_dr_database repeats the session for database_busy but not for a plain
        // database_error. Both throws skip the reset below.
        session_->commit();
    } catch (const sqlite_contention& e) {
        throw database_busy(failed + e.what());
    } catch (const std::exception& e) {
        throw database_error(failed + e.what());
    }
    session_.reset();
}

void dr_database::discard_insert_session() {
    std::lock_guard guard(lock_db_);
    session_.reset();
}

bool dr_database::session_open() const {
    std::lock_guard guard(lock_db_);
    return session_ != nullptr;
}

std::vector<db_row> dr_database::query(const std::string& sql,
                                       const std::vector<db_value>& params) {
    return connect()->rows(sql, params);
}

std::vector<db_named_row> dr_database::query_named(const std::string& sql,
                                                   const std::vector<db_value>& params) {
    return connect()->named_rows(sql, params);
}

std::int64_t dr_database::db_version() {
    // On an empty table max() still gives one row, holding null, which becomes version 0.
    const auto rows = query("select max( Version ) from Db_Version ;");
    if (rows.empty() || rows.front().empty()) return 0;
    return db_value_int(rows.front().front()).value_or(0);
}

bool dr_database::is_db_valid() {
    const std::string path = db_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        // SQLite reads an empty file as a database with schema version 0, so being readable is not
        // enough: the counter, which grows as the schema changes, is compared too.
        const auto rows = query("pragma schema_version;");
        if (rows.empty() || rows.front().empty()) return false;
        return db_value_int(rows.front().front()).value_or(0) >= fresh_schema_cookie;
    } catch (const sqlite_error&) {
        // A file SQLite cannot read as a database is simply not valid.
        return false;
    }
}

std::vector<std::string> dr_database::dump_statements() {
    std::lock_guard guard(lock_db_);
    auto conn = connect();
    return sql_dump(*conn);
}

void dr_database::dump() {
    // The lock is released when dump_statements returns, so slow output does not hold up a
    // session.
    for (const auto& statement : dump_statements()) print_out(statement + "\n");
}

dr_database& dr_database_singletone::get() {
    static dr_database instance;
    return instance;
}

}  // namespace redudedid
