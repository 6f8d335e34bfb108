// The meter's local DR database: one process-wide `dr_database`, reached only
// through `dr_database_singletone().get()`. Every operation opens its own
// connection to the file configured at that moment (the [database] path
// setting); an insert session keeps one connection from its opening to its
// commit, collects one analysed folder in memory and writes it in a single
// transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "redudedid/database/db_value.h"
#include "redudedid/database/insert_session.h"

namespace redudedid {

// Misuse of the database object and failed commits; what() begins
// "Error: database.".
class database_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A commit that another writer got in the way of (database locked past the
// busy timeout, or changed during the session); the session can be tried
// again from its opening.
class database_busy : public database_error {
public:
    using database_error::database_error;
};

class dr_database {
public:
    // Refuses a second instance in the same process (database_error).
    dr_database();
    ~dr_database();
    dr_database(const dr_database&) = delete;
    dr_database& operator=(const dr_database&) = delete;

    // Runs the version-1 script on the configured file in one transaction.
    // Returns false when the stored version is not the current one.
    bool build_database();

    void open_insert_session();
    // The stored album's Id when its SHA-1 is known, else a newly allocated one.
    std::int64_t insert_album(const album_entry& album);
    std::int64_t insert_track(const track_entry& track);
    // Writes everything pending in one transaction and closes the session.
    // On failure nothing of the session is stored and the session stays open;
    // database_busy says that another writer was in the way.
    void commit_insert_session();
    // Drops whatever is pending and closes the session (no-op when closed).
    void discard_insert_session();
    bool session_open() const;

    // Runs one statement on the configured file with positional parameters.
    // SQL errors propagate as sqlite_error. Takes no lock. `query` gives rows
    // as value sequences, `query_named` (the dict row factory) as pairs of
    // result-column name and value.
    std::vector<db_row> query(const std::string& sql, const std::vector<db_value>& params = {});
    std::vector<db_named_row> query_named(const std::string& sql,
                                          const std::vector<db_value>& params = {});

    std::int64_t db_version();
    bool is_db_valid();
    // The whole store as SQL statements, in SQLite's usual dump order.
    std::vector<std::string> dump_statements();
    // Writes the dump to the output stream, an empty line after each statement.
    void dump();

    static std::string db_path();

private:
    mutable std::mutex lock_db_;
    std::unique_ptr<insert_session> session_;
};

// Accessor of the process-wide database object, created on first use.
class dr_database_singletone {
public:
    dr_database& get();
};

}  // namespace redudedid
