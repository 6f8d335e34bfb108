// Rich text of the pressing comparisons panel: the current pressing on top,
// the documented pressings sorted by DR and year, and a concluding sentence.
// Every outside text is escaped; only http(s) addresses become links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// One documented pressing as the panel reads it (absent fields are empty).
struct PressingView {
    std::string album;
    std::string year;
    std::optional<std::string> dr;
    std::string source;
    std::string url;
    std::string label;
    std::string country;
    std::string engineer;
};

// The file's own pressing.
struct CurrentPressing {
    std::string dr;
    std::string year;
    std::string label;
    std::string country;
    std::string media;
    std::string catno;
};

// The "Medio" cell of a documented pressing: the source, completed by the
// edition note found in the album's first bracket group, stripped of
// country names and catalogue-number-like tokens.
std::string _clean_medium(std::string_view source, std::string_view album);

// The concluding sentence for the current DR against the documented ones, or
// nothing.
std::optional<std::string> comparisons_sentence(std::string_view current_dr,
                                                const std::vector<PressingView>& pressings);

struct ComparisonsContent {
    bool visible = false;
    std::string header_html;
    std::string list_html;
};

// Everything the panel shows; `site_url` is the DR database's address.
ComparisonsContent build_comparisons(const std::vector<PressingView>& pressings,
                                     const std::optional<CurrentPressing>& current,
                                     std::string_view site_url);

}  // namespace pellora
