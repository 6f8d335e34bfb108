// Which DR database rows belong to the searched album, which search texts
// to try, when two rows are the same pressing, and who mastered it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"

namespace lookup {

// The album title without bracket groups, without a trailing credit
// ("with", "featuring", "feat."), normalised like the title comparison and
// without blanks: "Café Blue [SACD]" gives "cafblue". Empty for a title
// with no letters a-z and no digits.
std::string _album_base(const std::string& album);

// True when `target_base` (an album base) is not empty and equals the base
// of the row's album.
bool _is_same_album(const std::string& target_base, const PressingEntry& row);

// The album texts to search, in order, without repeats: the album as given,
// then without bracket groups, then also without a trailing credit (only
// when longer than 3 characters).
std::vector<std::string> dr_search_variants(const std::string& album);

// What makes a search row unique: its url, or without one its album, year
// and DR joined by "-".
std::string dr_search_key(const PressingEntry& row);

// What makes a comparison unique: DR, year and the album's bracketed note
// (or the source when there is no note, or when the note already names
// the source), joined by "-"; a missing DR or year reads "?".
std::string dr_comparison_key(const PressingEntry& row);

// The mastering or mixing engineer named in a detail page's comment
// ("Mastered by Jane Doe at ..." or "2011 John Smith remaster"), trimmed.
std::optional<std::string> engineer_in_comment(const std::string& comment);

}  // namespace lookup
