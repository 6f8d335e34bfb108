// Storing a measured album in the local DR database.
#pragma once

namespace redudedid {

class DynamicRangeMeter;

// Stores the album and its tracks in one insert session. Database errors
// propagate; the session is closed on every path, so a failed album never
// blocks the next one.
void write_to_local_dr_database(const DynamicRangeMeter& drm);

}  // namespace redudedid
