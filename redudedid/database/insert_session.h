// The pending content of one insert session and the rules that give every
// new value its id. Ids are chosen here, never by SQLite: each table's next
// id is its largest stored Id plus one (0 for an empty table), read when the
// session opens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "redudedid/database/db_value.h"
#include "redudedid/database/sqlite_connection.h"

namespace redudedid {

struct album_entry {
    std::string sha1;
    std::string title;
    std::int64_t dr = 0;
    std::optional<std::int64_t> disk_nr;
    std::optional<std::string> artist;
};

// Values the metadata gives as texts of digits stay texts; the column
// affinity stores them as integers.
struct track_entry {
    std::string sha1;
    std::string title;
    std::int64_t dr = 0;
    double rms = 0.0;
    double peak = 0.0;
    std::optional<double> duration;
    std::optional<std::string> codec;
    std::optional<std::string> bit;
    std::optional<std::string> bitrate;
    std::optional<std::string> sampling_rate;
    std::optional<std::string> album_sha1;
    std::optional<std::string> artist;
    std::optional<std::string> genre;
    std::optional<std::string> date;
    std::optional<std::int64_t> track_nr;
    std::optional<std::string> size;
};

// The whole-number year of a date text ("1999" -> 1999, "2001.0" -> 2001);
// nothing when the text is not a number.
std::optional<std::int64_t> date_to_year(const std::string& date);

class insert_session {
public:
    // Reads the seven table maxima through `conn`, which the session keeps
    // for its look-ups and its commit.
    explicit insert_session(std::unique_ptr<sqlite_connection> conn);

    std::int64_t add_album(const album_entry& album);
    std::int64_t add_track(const track_entry& track);
    // One transaction; throws (after rolling back) when anything fails.
    void commit();

    std::size_t pending_track_count() const { return tracks_.size(); }
    std::size_t pending_album_count() const { return albums_.size(); }

private:
    // The seven value tables, in the order their maxima are read.
    enum table { t_artist, t_album, t_track, t_genre, t_codec, t_dr, t_date, t_count };

    struct pending_album {
        std::int64_t id;
        album_entry entry;
        std::int64_t dr_id;
        std::int64_t artist_id;
    };
    struct pending_track {
        std::int64_t id;
        track_entry entry;
        std::int64_t dr_id, codec_id, artist_id, genre_id, date_id, album_id;
    };
    struct value_list {
        std::vector<std::pair<std::int64_t, db_value>> items;  // allocation order
    };

    // Runs the look-ups of one call in a single read transaction: one lock
    // and one freshness check of the file instead of one per statement.
    class read_scope {
    public:
        explicit read_scope(insert_session& s);
        ~read_scope();

    private:
        insert_session& s_;
    };

    std::int64_t resolve(table t, const db_value& value);
    std::optional<std::int64_t> stored_id(table t, const db_value& key);
    void check_no_other_writer();
    void write_all();

    std::unique_ptr<sqlite_connection> conn_;
    std::array<std::int64_t, t_count> start_{};
    std::array<std::int64_t, t_count> next_{};
    std::array<std::optional<sqlite_statement>, t_count> lookup_;
    std::optional<sqlite_statement> begin_read_, end_read_;
    std::array<value_list, t_count> values_;  // used for artist, genre, codec, DR, date

    std::vector<pending_album> albums_;
    std::unordered_map<std::string, std::size_t> album_index_;
    std::vector<pending_track> tracks_;
    std::unordered_map<std::string, std::size_t> track_index_;
};

}  // namespace redudedid
