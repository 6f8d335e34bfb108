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

}  // namespace redudedid
