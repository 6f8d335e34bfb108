// The canned questions about the local DR database. Each class knows its SQL
// text and the keys of its result columns in display order, and runs itself
// through the database object. Parameter 0 is the result limit (30 by default).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/database/db_value.h"

namespace redudedid {

class query {
public:
    query();
    virtual ~query() = default;

    void append_parameter(db_value p);
    void set_parameter(std::size_t i, db_value p);
    const db_value& get_parameter(std::size_t i) const;
    std::int64_t get_limit() const;
    void set_limit(std::int64_t limit);

    virtual std::string get_query() const = 0;
    // Rows as pairs of result-column name and value; SQL errors propagate.
    virtual std::vector<db_named_row> exec_query();
    const std::vector<std::string>& get_col_keys() const { return keys; }

protected:
    // Runs the SQL text with exactly `params`.
    std::vector<db_named_row> run(const std::vector<db_value>& params) const;

    std::vector<std::string> keys;
    std::vector<db_value> parameters;
};

class query_top_dr : public query {
public:
    query_top_dr();
    std::string get_query() const override;
};

class query_worst_dr : public query {
public:
    query_worst_dr();
    std::string get_query() const override;
};

class query_top_albums_dr : public query {
public:
    query_top_albums_dr();
    std::string get_query() const override;
};

class query_worst_albums_dr : public query {
public:
    query_worst_albums_dr();
    std::string get_query() const override;
};

// Artists with at least `min_track` tracks (10 by default), best mean DR first.
class query_top_artists : public query {
public:
    query_top_artists();
    std::string get_query() const override;
    std::vector<db_named_row> exec_query() override;
    std::int64_t get_min_track() const;
    void set_min_track(std::int64_t n);
};

class query_dr_histogram : public query {
public:
    query_dr_histogram();
    std::string get_query() const override;
    std::vector<db_named_row> exec_query() override;
};

class query_date_dr_evolution : public query {
public:
    query_date_dr_evolution();
    std::string get_query() const override;
    std::vector<db_named_row> exec_query() override;
};

class query_dr_codec : public query {
public:
    query_dr_codec();
    std::string get_query() const override;
    std::vector<db_named_row> exec_query() override;
};

}  // namespace redudedid
