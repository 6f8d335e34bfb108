// What a Discogs release says about the pressing besides its medium: which
// of its label entries is ours, the catalogue number, the label a catalogue
// prefix implies, and the year.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lookup {

// A catalogue number that means something: empty, "none" and "[none]" (any
// case) mean none.
std::optional<std::string> usable_catno(const std::string& catno);

// The label entry of a release to take: the only one; among several, the
// first whose name contains or is contained in `known_label` (ignoring case),
// else the first with an audiophile label's name, else the first. Null when
// the release lists none.
const nlohmann::json& chosen_label_entry(const nlohmann::json& release, const std::string& known_label);

// The label that a catalogue number's prefix implies ("UDSACD…" is Mobile
// Fidelity, "ESSD…" Esoteric, "VICJ…" JVC / XRCD); empty for other numbers.
std::string label_of_catalogue_prefix(const std::string& catno);

// The release's "year" as decimal text when it is above 0, else empty.
std::string release_year(const nlohmann::json& release);

}  // namespace lookup
