/*
 * Builds the SQL for the rankings and statistics and runs it through the database singleton.
 * Shared fragments hold select lists and joins, to which the classes add their own filter,
 * grouping and order. An exec_query chooses the values to bind and passes them to run, which gets
 * the text from the virtual get_query. The values must match the question marks in number and
 * order, so a class whose SQL does not have exactly one placeholder overrides exec_query. The keys
 * set in a constructor must equal the column aliases in the SQL of that class.
 */
#include "redudedid/database/query.h"

#include <stdexcept>

#include "redudedid/database/database.h"

namespace redudedid {
namespace {

constexpr std::int64_t kDefaultLimit = 30;
constexpr std::int64_t kDefaultMinTrack = 10;

// Tracks with their DR, album and artist; tracks missing a link drop out.
const std::string kTrackListSql =
    "select track.id as id , track.title as Title , dr.dr as DR , "
    "Album.title as Album , Artist.name as Artist "
    "from Track "
    "inner join DR_Track on DR_Track.IdTrack = track.id "
    "inner join DR on dr.id = DR_Track.IdDr "
    "inner join Album_Track on Album_Track.IdTrack = track.id "
    "inner join Album on Album.id = Album_Track.IdAlbum "
    "inner join Artist_Track on Artist_Track.IdTrack = track.id "
    "inner join Artist on Artist.id = Artist_Track.IdArtist ";

// The DR here is the one linked to the album itself, not a mean over its tracks. Albums without a
// linked DR or artist drop out.
const std::string kAlbumListSql =
    "select album.title as Album_Title , dr.dr as DR , album.id as id , "
    "Artist.name as Artist "
    "from Album "
    "inner join DR_Album on DR_Album.IdAlbum = album.id "
    "inner join DR on dr.id = DR_Album.IdDr "
    "inner join Artist_Album on album.id = Artist_Album.IdAlbum "
    "inner join Artist on Artist.Id = Artist_Album.IdArtist ";

// Joins no album or artist, so tracks lacking those still count in the statistics. The final space
// lets callers append further joins directly.
const std::string kTrackDrJoin =
    "from Track "
    "inner join DR_Track on DR_Track.IdTrack = track.id "
    "inner join DR on dr.id = DR_Track.IdDr ";

}  // namespace

// The limit takes slot 0 before a derived constructor runs, so whatever that appends starts at
// slot 1.
query::query() : parameters{db_value{kDefaultLimit}} {}

void query::append_parameter(db_value p) { parameters.push_back(std::move(p)); }

// Replaces an existing slot only; an index past the end throws std::out_of_range.
void query::set_parameter(std::size_t i, db_value p) { parameters.at(i) = std::move(p); }

const db_value& query::get_parameter(std::size_t i) const { return parameters.at(i); }

std::int64_t query::get_limit() const { return db_value_int(parameters.at(0)).value_or(0); }

// SQLite reads a negative limit as no limit at all, and 0 gives no rows.
void query::set_limit(std::int64_t limit) { set_parameter(0, limit); }

// Fits SQL with a single placeholder, the limit. Further stored parameters are not bound unless a
// class overrides this.
std::vector<db_named_row> query::exec_query() { return run({get_parameter(0)}); }

std::vector<db_named_row> query::run(const std::vector<db_value>& params) const {
    return dr_database_singletone().get().query_named(get_query(), params);
}

query_top_dr::query_top_dr() { keys = {"DR", "Title", "Artist", "Album"}; }
// Tracks with equal DR have no second sort key, so which of them make the cut at the limit is not
// fixed.
std::string query_top_dr::get_query() const {
    return kTrackListSql + "order by dr.dr desc limit ? ";
}

query_worst_dr::query_worst_dr() { keys = {"DR", "Title", "Artist", "Album"}; }
std::string query_worst_dr::get_query() const {
    return kTrackListSql + "order by dr.dr asc limit ? ";
}

query_top_albums_dr::query_top_albums_dr() { keys = {"DR", "Album_Title", "Artist"}; }
std::string query_top_albums_dr::get_query() const {
    return kAlbumListSql + "order by dr.dr desc limit ? ";
}

query_worst_albums_dr::query_worst_albums_dr() { keys = {"DR", "Album_Title", "Artist"}; }
std::string query_worst_albums_dr::get_query() const {
    return kAlbumListSql + "order by dr.dr asc limit ? ";
}

query_top_artists::query_top_artists() {
    keys = {"Mean_DR", "Artist", "Track_Count"};
    // Becomes parameter 1, the slot that get_min_track and set_min_track use.
    append_parameter(kDefaultMinTrack);
}
// The count is made in the inner select so that the outer one can filter on it before the limit
// applies. With the default of 10, an artist with 9 tracks is left out however high the mean.
// Grouping is by name, so artist rows sharing a name would be merged.
std::string query_top_artists::get_query() const {
    return "select Artist , Mean_DR , Track_Count from ( "
           "select artist.name as Artist , avg( dr.dr ) as Mean_DR , "
           "count( track.id ) as Track_Count " +
           kTrackDrJoin +
           "inner join Artist_Track on Artist_Track.IdTrack = track.id "
           "inner join Artist on Artist.id = Artist_Track.IdArtist "
           "group by artist.name ) "
           "where Track_Count >= ? order by Mean_DR desc limit ? ";
}
std::vector<db_named_row> query_top_artists::exec_query() {
    // The order of binding follows the text, not the slots: the track minimum comes before the
    // limit. With the defaults this binds 10, then 30.
    return run({get_parameter(1), get_parameter(0)});
}
std::int64_t query_top_artists::get_min_track() const {
    return db_value_int(get_parameter(1)).value_or(0);
}
void query_top_artists::set_min_track(std::int64_t n) { set_parameter(1, n); }

query_dr_histogram::query_dr_histogram() { keys = {"DR", "Freq"}; }
// Reads the link table directly, so a DR value without tracks gives no row instead of a zero.
// Negative DR values are left out.
std::string query_dr_histogram::get_query() const {
    return "select dr.dr as DR , count( dr.dr ) as Freq "
           "from DR_Track inner join DR on dr.id = DR_Track.IdDr "
           "where dr.dr >= 0 group by dr.dr order by dr.dr asc ";
}
// The SQL has no placeholder, so nothing may be bound and the stored limit has no effect.
std::vector<db_named_row> query_dr_histogram::exec_query() { return run({}); }

query_date_dr_evolution::query_date_dr_evolution() { keys = {"Date", "Mean"}; }
// Gives one row per stored date. Tracks without a date, or with a negative DR, do not enter the
// mean.
std::string query_date_dr_evolution::get_query() const {
    return "select date.date as Date , avg( dr.dr ) as Mean " + kTrackDrJoin +
           "inner join Date_Track on Date_Track.IdTrack = track.id "
           "inner join Date on date.id = Date_Track.IdDate "
           "where dr.dr >= 0 group by date.date order by date.date asc ";
}
std::vector<db_named_row> query_date_dr_evolution::exec_query() { return run({}); }

query_dr_codec::query_dr_codec() { keys = {"Codec", "Mean_DR", "Codec_Freq"}; }
// Two tracks of one codec with DR 8 and 12 give a mean of 10 and a frequency of 2. Unlike the
// histogram, negative DR values are included.
std::string query_dr_codec::get_query() const {
    return "select codec.name as Codec , avg( dr.dr ) as Mean_DR , "
           "count( Codec_Track.IdCodec ) as Codec_Freq " +
           kTrackDrJoin +
           "inner join Codec_Track on Codec_Track.IdTrack = track.id "
           "inner join Codec on Codec.id = Codec_Track.IdCodec "
           "group by codec.name order by Mean_DR desc ";
}
std::vector<db_named_row> query_dr_codec::exec_query() { return run({}); }

}  // namespace redudedid
