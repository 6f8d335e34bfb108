// What the command line prints for people: the albums that deserve
// attention, worst first, and the summary line. Outside text is made safe
// for a terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "collection/collection.h"

namespace collection {

// 2013 -> "2.013" (Spanish thousands separator).
std::string spanish_count(long long n);

// One block per album that needs attention (flagged, not reviewed).
void write_attention(std::ostream& out, const std::vector<AlbumRow>& albums);

}  // namespace collection
