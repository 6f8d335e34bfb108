/*
 * Ranks releases by adding separate points for medium, label or catalogue number, year and
 * country. _best_release puts each entry of a list longer than one through _score_release, which
 * reads the members from either service's layout and compares them with the file's extension and
 * tags.
 */
#include "lookup/pipeline/release_scoring.h"

#include "lookup/services/json_read.h"
#include "common/text.h"

namespace lookup {

namespace {

using common::text::contains;

std::string format_text(const nlohmann::json& rel) {
    // MusicBrainz lists a release's media as "media", AcoustID as "mediums".
    const auto& mb_media = jsonread::list(rel, "media");
    const auto& media = mb_media.empty() ? jsonread::list(rel, "mediums") : mb_media;
    std::string format;
    // Only the first medium speaks for a set; the release's own format is the fallback when it
    // names none.
    if (!media.empty()) format = jsonread::text(media[0], "format");
    if (format.empty()) format = jsonread::text(rel, "format");
    return common::text::lower_ascii(format);
}

// The first match wins, so order matters: "hybrid sacd" also contains "cd", and for a .flac the
// exclusion takes it past 15 to 8. Other extensions score 0.
int format_points(const std::string& f, const std::string& ext) {
    if (ext == ".dsf" || ext == ".dff") {
        if (contains(f, "sacd") || contains(f, "dsd")) return 20;
        if (contains(f, "dvd") || contains(f, "blu-ray")) return 12;
        if (contains(f, "digital")) return 5;
        if (contains(f, "vinyl") || contains(f, "cassette")) return -10;
    } else if (ext == ".flac") {
        if (contains(f, "cd") && !contains(f, "sacd")) return 15;
        if (contains(f, "digital")) return 10;
        if (contains(f, "sacd")) return 8;
        if (contains(f, "vinyl") || contains(f, "cassette")) return -10;
    }
    return 0;
}

int label_points(const nlohmann::json& rel, const TagRecord& tags) {
    // Both sides compare in lower case, letters of any script included.
    const std::string tag_label = tags.label.value_or("");
    const std::string tag_catno = tags.catalog.value_or("");
    for (const auto& info : jsonread::list(rel, "label-info")) {
        const std::string name = jsonread::text(jsonread::member(info, "label"), "name");
        // An empty text would be contained in any other, hence the checks. Looking both ways lets
        // "Acme" match "Acme Records" whichever side is longer.
        if (!tag_label.empty() && !name.empty() &&
            (common::text::contains_ignoring_case(tag_label, name) || common::text::contains_ignoring_case(name, tag_label)))
            return 5;
        const std::string catno = jsonread::text(info, "catalog-number");
        if (!catno.empty() && !tag_catno.empty() && common::text::equal_ignoring_case(catno, tag_catno)) return 10;
    }
    return 0;
}

std::string release_year(const nlohmann::json& rel) {
    // The date is either an object with its own year or plain text such as "1997-05-02", returned
    // whole.
    const auto& date = jsonread::member(rel, "date");
    if (date.is_object()) return jsonread::as_text(jsonread::member(date, "year"));
    return jsonread::as_text(date);
}

}  // namespace

int _score_release(const nlohmann::json& rel, const std::string& ext, const TagRecord& tags) {
    // The highest total is 20 + 10 + 3 + 3 = 36: a .dsf against a Japanese SACD whose catalogue
    // number and year match.
    int score = format_points(format_text(rel), ext);
    score += label_points(rel, tags);
    const std::string tag_year = tags.year.value_or("");
    const std::string year = release_year(rel);
    // A tag of "1997-03" is cut to "1997" and so matches a release dated "1997-11-02".
    if (!tag_year.empty() && !year.empty() && common::text::starts_with(year, common::text::first_chars(tag_year, 4)))
        score += 3;
    if ((ext == ".dsf" || ext == ".dff") && jsonread::text(rel, "country") == "JP") score += 3;
    return score;
}

nlohmann::json _best_release(const nlohmann::json& releases, const std::string& ext,
                             const TagRecord& tags) {
    if (!releases.is_array() || releases.empty()) return nlohmann::json::object();
    if (releases.size() == 1) return releases[0];
    size_t best = 0;
    int best_score = _score_release(releases[0], ext, tags);
    for (size_t i = 1; i < releases.size(); ++i) {
        const int s = _score_release(releases[i], ext, tags);
        // Strictly greater: with scores 15, 18, 18 the second entry stays chosen.
        if (s > best_score) {
            best = i;
            best_score = s;
        }
    }
    return releases[best];
}

}  // namespace lookup
