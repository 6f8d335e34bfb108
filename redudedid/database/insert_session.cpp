/*
 * Collects album and track rows in memory, gives them ids ahead of time and writes them in one
 * transaction at commit. The constructor reads the highest id of each table; add_album and
 * add_track then reuse stored rows or pending values and number new rows upward from there. commit
 * takes the write lock, checks that the tables it will write to have not grown meanwhile, and only
 * then inserts. An album has to be added before its tracks, because a track looks up its album
 * when it is added.
 */
#include "redudedid/database/insert_session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace redudedid {
namespace {

// This array and the next are indexed by the table enumerators, so their order and length must
// follow that enum.
constexpr const char* kTableNames[] = {"Artist", "Album", "Track", "Genre",
                                       "Codec",  "DR",    "Date"};

// The statement that finds a stored row of each table by its value or SHA-1.
constexpr const char* kLookupSql[] = {
    "select Id from artist where name = ? ",   //
    "select Id from Album where sha1 = ? ",    //
    "select Id from track where sha1 = ? ",    //
    "select Id from Genre where name = ? ",    //
    "select Id from codec where name = ? ",    //
    "select Id from DR where DR = ? ",         //
    "select Id from Date where date = ? ",
};

db_value text_or_null(const std::optional<std::string>& v) {
    if (!v) return std::monostate{};
    return *v;
}

db_value id_value(std::int64_t id) { return id; }

}  // namespace

// The whole text has to be one number: "2004" gives 2004 and "1999.5" gives 1999, but "2004-05-01"
// stops at the dash and gives nothing.
std::optional<std::int64_t> date_to_year(const std::string& date) {
    const char* begin = date.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(v));
}

insert_session::insert_session(std::unique_ptr<sqlite_connection> conn) : conn_(std::move(conn)) {
    for (int t = 0; t < t_count; ++t) {
        const auto rows =
            conn_->rows(std::string("select max( Id ) from ") + kTableNames[t] + " ;");
        // max() over an empty table is null, so its ids begin at 0; a highest id of 40 makes the
        // next one 41.
        std::int64_t next = 0;
        if (!rows.empty() && !rows.front().empty()) {
            if (auto max_id = db_value_int(rows.front().front())) next = *max_id + 1;
        }
        start_[t] = next;
        next_[t] = next;
        lookup_[t].emplace(conn_->prepare(kLookupSql[t]));
    }
    begin_read_.emplace(conn_->prepare("begin ;"));
    end_read_.emplace(conn_->prepare("commit ;"));
}

// Puts the lookups of one add call into one read transaction, so they see the same state of the
// file. It ends with the call, leaving the connection free for "begin immediate", which SQLite
// refuses inside an open transaction.
insert_session::read_scope::read_scope(insert_session& s) : s_(s) { s_.begin_read_->run({}); }

insert_session::read_scope::~read_scope() {
    try {
        s_.end_read_->run({});
    } catch (...) {
        // Ending a read transaction cannot lose anything.
    }
}

std::optional<std::int64_t> insert_session::stored_id(table t, const db_value& key) {
    sqlite_statement& st = *lookup_[t];
    st.bind({key});
    std::optional<std::int64_t> id;
    while (st.step()) id = db_value_int(st.column(0));  // the last row wins
    st.reset();
    return id;
}

// Looks in the file, then among the pending values, and only then takes a new id. With next_ at 5
// and nothing stored, a first "Rock" gets 5, a second one gets 5 again and "Jazz" gets 6. The row
// itself is written at commit.
std::int64_t insert_session::resolve(table t, const db_value& value) {
    if (auto id = stored_id(t, value)) return *id;
    for (const auto& [id, pending] : values_[t].items)
        if (pending == value) return id;
    const std::int64_t id = next_[t]++;
    values_[t].items.emplace_back(id, value);
    return id;
}

std::int64_t insert_session::add_album(const album_entry& album) {
    read_scope reading(*this);
    // An album already stored is left as it is; returning before resolve keeps its DR and artist
    // from becoming pending rows.
    if (auto id = stored_id(t_album, album.sha1)) return *id;
    pending_album p{};
    p.entry = album;
    p.dr_id = resolve(t_dr, album.dr);
    // -1 marks a missing artist; 0 cannot, since it is the first id given in an empty table.
    p.artist_id = album.artist ? resolve(t_artist, *album.artist) : -1;
    p.id = next_[t_album]++;
    if (auto it = album_index_.find(album.sha1); it != album_index_.end()) {
        albums_[it->second] = std::move(p);
    } else {
        album_index_.emplace(album.sha1, albums_.size());
        albums_.push_back(std::move(p));
    }
    return albums_[album_index_.at(album.sha1)].id;
}

std::int64_t insert_session::add_track(const track_entry& track) {
    read_scope reading(*this);
    if (auto id = stored_id(t_track, track.sha1)) return *id;
    pending_track p{};
    p.entry = track;
    p.artist_id = track.artist ? resolve(t_artist, *track.artist) : -1;
    // Unlike artist, genre and date, a missing codec is not skipped: it resolves to a row with a
    // null name, so each new track gets a codec link.
    p.codec_id = resolve(t_codec, text_or_null(track.codec));
    p.genre_id = track.genre ? resolve(t_genre, *track.genre) : -1;
    p.date_id = -1;
    if (track.date) {
        if (auto year = date_to_year(*track.date)) p.date_id = resolve(t_date, *year);
    }
    p.dr_id = resolve(t_dr, track.dr);
    p.album_id = -1;
    if (track.album_sha1) {
        // The album may be stored already or be pending in this session; when it is neither, the
        // track is kept without an album link.
        if (auto id = stored_id(t_album, *track.album_sha1)) {
            p.album_id = *id;
        } else if (auto it = album_index_.find(*track.album_sha1); it != album_index_.end()) {
            p.album_id = albums_[it->second].id;
        }
    }
    p.id = next_[t_track]++;
    if (auto it = track_index_.find(track.sha1); it != track_index_.end()) {
        tracks_[it->second] = std::move(p);
    } else {
        track_index_.emplace(track.sha1, tracks_.size());
        tracks_.push_back(std::move(p));
    }
    return tracks_[track_index_.at(track.sha1)].id;
}

// Another writer that stored rows after this session read the maxima would
// make our ids collide with its rows: refuse the commit instead.
void insert_session::check_no_other_writer() {
    for (int t = 0; t < t_count; ++t) {
        const bool pending = (t == t_album)   ? !albums_.empty()
                             : (t == t_track) ? !tracks_.empty()
                                              : !values_[t].items.empty();
        // Tables that get no new rows are skipped, as growth there cannot clash with our ids.
        if (!pending) continue;
        const auto rows =
            conn_->rows(std::string("select max( Id ) from ") + kTableNames[t] + " ;");
        const auto max_id = rows.empty() || rows.front().empty()
                                ? std::nullopt
                                : db_value_int(rows.front().front());
        // Our ids begin at start_: with 41 there, a highest id of 40 is fine, while 41 means that
        // another row took our first number. dr_database turns this exception into database_busy.
        if (max_id && *max_id >= start_[t])
            throw sqlite_contention(0, std::string("the table ") + kTableNames[t] +
                                           " was changed by another process during this session");
    }
}

void insert_session::write_all() {
    auto values_into = [&](table t, const char* sql) {
        if (values_[t].items.empty()) return;
        sqlite_statement st = conn_->prepare(sql);
        for (const auto& [id, value] : values_[t].items) st.run({id_value(id), value});
    };
    // Value rows go first, then albums, then tracks, so a link row is written after both rows it
    // joins.
    values_into(t_dr, "insert into DR ( Id , DR ) values ( ? , ? ) ;");
    values_into(t_artist, "insert into Artist ( Id , Name ) values ( ? , ? ) ;");
    values_into(t_codec, "insert into Codec ( Id , Name ) values ( ? , ? ) ;");
    values_into(t_genre, "insert into Genre ( Id , Name ) values ( ? , ? ) ;");
    values_into(t_date, "insert into Date ( Id , Date ) values ( ? , ? ) ;");

    auto link = [&](const char* table, const char* a, const char* b) {
        return conn_->prepare(std::string("insert into ") + table + " ( " + a + " , " + b +
                              " ) values ( ? , ? ) ;");
    };

    if (!albums_.empty()) {
        sqlite_statement album = conn_->prepare(
            "insert into Album ( Id , sha1 , Title , disk_nr ) values ( ? , ? , ? , ? ) ;");
        sqlite_statement dr_album = link("DR_Album", "IdDr", "IdAlbum");
        sqlite_statement artist_album = link("Artist_Album", "IdArtist", "IdAlbum");
        for (const auto& a : albums_) {
            album.run({a.id, a.entry.sha1, a.entry.title, db_optional(a.entry.disk_nr)});
            dr_album.run({a.dr_id, a.id});
            if (a.artist_id >= 0) artist_album.run({a.artist_id, a.id});
        }
    }

    if (!tracks_.empty()) {
        sqlite_statement track = conn_->prepare(
            "insert into Track ( Id , Title , rms , peak , duration , bit , bitrate , "
            "sampling_rate , sha1 , size , track_nr ) "
            "values ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? ) ;");
        sqlite_statement dr_track = link("DR_Track", "IdDr", "IdTrack");
        sqlite_statement codec_track = link("Codec_Track", "IdCodec", "IdTrack");
        sqlite_statement genre_track = link("Genre_Track", "IdGenre", "IdTrack");
        sqlite_statement date_track = link("Date_Track", "IdDate", "IdTrack");
        sqlite_statement artist_track = link("Artist_Track", "IdArtist", "IdTrack");
        sqlite_statement album_track = link("Album_Track", "IdAlbum", "IdTrack");
        for (const auto& t : tracks_) {
            const track_entry& e = t.entry;
            track.run({t.id, e.title, e.rms, e.peak, db_optional(e.duration),
                       text_or_null(e.bit), text_or_null(e.bitrate),
                       text_or_null(e.sampling_rate), e.sha1, text_or_null(e.size),
                       db_optional(e.track_nr)});
            dr_track.run({t.dr_id, t.id});
            codec_track.run({t.codec_id, t.id});
            if (t.genre_id >= 0) genre_track.run({t.genre_id, t.id});
            if (t.date_id >= 0) date_track.run({t.date_id, t.id});
            if (t.artist_id >= 0) artist_track.run({t.artist_id, t.id});
            if (t.album_id >= 0) album_track.run({t.album_id, t.id});
        }
    }
}

void insert_session::commit() {
    // Take the write lock at once so that the check and the inserts see one state.
    conn_->exec_script("begin immediate ;");
    // If the lock was not obtained, no transaction is open, so the rollback covers only what
    // follows the begin.
    try {
        check_no_other_writer();
        write_all();
        conn_->exec_script("commit ;");
    } catch (...) {
        // A failing rollback is swallowed so that the throw below passes on the first error, which
        // tells the caller whether to retry.
        try {
            conn_->exec_script("rollback ;");
        } catch (...) {
            // Nothing was committed either way.
        }
        throw;
    }
}

}  // namespace redudedid
