// Storing a measured album in the local DR database.
#pragma once

namespace redudedid {

class DynamicRangeMeter;

// Stores the album and its tracks in one insert session. A session that
// another writer got in the way of is made again from its opening, a few
// times with growing pauses. Database errors (and contention that outlasts
// the attempts) propagate; the session is closed on every path, so a failed
// album never blocks the next one.
void write_to_local_dr_database(const DynamicRangeMeter& drm);

// Stores the album in the local database when its flag is set and its
// folder lies under its coll_dir; a database error is reported, not raised.
// False when the album should have been stored and was not.
bool write_to_local_database(const DynamicRangeMeter& drm);

}  // namespace redudedid
