// The writer child of the database writer tests: another process that
// stores into the same database file.
#pragma once

namespace dbtest {

// Tracks of each session of the "large" mode.
constexpr int kLargeSession = 8000;

}  // namespace dbtest
