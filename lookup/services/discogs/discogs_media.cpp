/*
 * Derives a short medium text from a folder name or from the first format of a Discogs release,
 * and marks such a text for MQA and UHQCD. Reading a release tries SACD first, special pressings
 * next and the format's plain name last; an empty result means that none of them applied. The
 * marking step takes a medium already chosen and may extend it or replace it altogether. The
 * functions make no requests and depend only on their arguments and the constant word tables.
 */
#include "lookup/services/discogs/discogs_media.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/services/json_read.h"
#include "common/text.h"

namespace lookup {

namespace {

// Folder words and the special format each names, tested in this order (so
// "PLATINUM SHM-CD" is found as "SHM-CD").
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kFolderWords{{
    {"SHM-SACD", "SHM-SACD"},
    {"SHM-CD", "SHM-CD"},
    {"PLATINUM SHM-CD", "PLATINUM SHM-CD"},
    {"PT-SHM", "SHM-CD"},
    {"XRCD24", "XRCD24"},
    {"XRCD2", "XRCD2"},
    {"XRCD", "XRCD"},
    {"HDCD", "HDCD"},
    {"HQCD", "HQCD"},
    {"BLU-SPEC CD2", "BLU-SPEC CD2"},
    {"BLU-SPEC CD", "BLU-SPEC CD"},
    {"K2HD", "K2HD"},
    {"GOLD CD", "GOLD CD"},
    {"24KARAT", "Gold CD"},
}};

// Format descriptions that name a special pressing (compared in upper case).
constexpr std::array<std::string_view, 14> kSpecialDescriptions{
    "XRCD", "XRCD2",  "XRCD24", "SHM-CD",         "SHM-SACD", "HDCD",   "GOLD CD",
    "HQCD", "BLU-SPEC CD", "BLU-SPEC CD2", "K2HD", "PLATINUM SHM-CD", "MINI LP", "PAPER SLEEVE"};

// Descriptions that say nothing about the pressing (exact).
constexpr std::array<std::string_view, 13> kGenericDescriptions{
    "Album",   "Stereo",  "Mono",         "Compilation", "Reissue", "Limited Edition", "Deluxe Edition",
    "Unofficial Release", "Promo", "Sampler", "Club Edition", "Enhanced", "Partially Mixed"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The text entries of a list member (other entries are skipped).
std::vector<std::string> texts(const nlohmann::json& obj, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : jsonread::list(obj, key))
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// Exact, case-sensitive comparison; pass the list through upper_all first when case must not
// matter.
bool has(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::vector<std::string> upper_all(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(common::text::upper_ascii(s));
    return out;
}

}  // namespace

std::string special_format_of_folder(const std::string& folder_name) {
    const std::string upper = common::text::upper_ascii(folder_name);
    // The first hit wins, so table order decides: "Album [xrcd24]" also contains "XRCD2" and
    // "XRCD", and gives "XRCD24" because that word is tested before them.
    for (const auto& [word, format] : kFolderWords)
        if (common::text::contains(upper, word)) return std::string(format);
    return {};
}

const nlohmann::json& first_format(const nlohmann::json& release) {
    // The function returns a reference, so the null for "no format" must outlive the call. In the
    // other case the caller must keep `release` alive while using the result.
    static const nlohmann::json none;
    const auto& formats = jsonread::list(release, "formats");
    return formats.empty() ? none : formats[0];
}

std::string medium_of_release(const nlohmann::json& release) {
    const auto& format = first_format(release);
    if (!format.is_object()) return {};
    const std::vector<std::string> descriptions = texts(format, "descriptions");
    std::vector<std::string> all = descriptions;
    // Pieces of the free text join only `all`, so they can reveal an SACD or a special pressing
    // but are never appended to the plain medium built below.
    for (const auto& piece : common::text::split_any(jsonread::text(format, "text"), ",")) {
        const std::string trimmed = common::text::trim(piece);
        if (!trimmed.empty()) all.push_back(trimmed);
    }
    const std::string name = jsonread::text(format, "name");
    // Must come before the special descriptions, or an SACD that also carries "Mini LP" would be
    // reported as "Mini LP".
    if (name == "SACD" || has(all, "SACD")) return has(upper_all(all), "SHM-SACD") ? "SHM-SACD" : "SACD";
    for (const auto& d : all)
        if (one_of(kSpecialDescriptions, common::text::upper_ascii(d))) return d;
    if (name.empty()) return {};
    std::string medium = name;
    // With the name "CD" and the descriptions "Album", "Reissue" and "Remastered", the first two
    // are dropped and the result is "CD, Remastered".
    for (const auto& d : descriptions)
        if (!one_of(kGenericDescriptions, d)) medium += ", " + d;
    return medium;
}

std::string with_mqa_marks(const nlohmann::json& release, const std::string& media) {
    const std::string notes = common::text::upper_ascii(jsonread::text(release, "notes"));
    const std::vector<std::string> flags = upper_all(texts(first_format(release), "descriptions"));
    // The notes are prose and are searched for a substring, while a description must equal the
    // mark as a whole.
    const bool uhqcd = common::text::contains(notes, "UHQCD") || has(flags, "UHQCD");
    if (common::text::contains(notes, "MQA") || has(flags, "MQA")) {
        if (uhqcd) return "UHQCD (MQA)";
        const std::string current = common::text::upper_ascii(media);
        // A bare "CD" or an empty medium falls through to "MQA-CD"; a more specific one such as
        // "SHM-CD" keeps its text and gains the suffix.
        if (!current.empty() && common::text::contains(current, "CD") && current != "CD") return media + " (MQA)";
        return "MQA-CD";
    }
    return uhqcd ? "UHQCD" : media;
}

}  // namespace lookup
