/*
 * Reads members from parsed replies without throwing when the shape is not the expected one.
 * text(), list() and number() look their member up through member(), which gives a null for
 * whatever is absent, so lookups can be nested without checks in between.
 */
#include "lookup/services/json_read.h"

#include <cstdlib>

namespace lookup::jsonread {

namespace {
// Static, so that the reference member() hands out stays valid after the call.
const nlohmann::json& null_value() {
    static const nlohmann::json null;
    return null;
}
const nlohmann::json& empty_array() {
    static const nlohmann::json empty = nlohmann::json::array();
    return empty;
}
}  // namespace

nlohmann::json parse_object(std::string_view text) {
    auto j = parse(text);
    if (!j.is_object()) return nullptr;
    return j;  // moved, never copied
}

const nlohmann::json& member(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object()) return null_value();
    const auto it = j.find(key);
    // The reference points into `j`, so `j` must outlive it.
    return it == j.end() ? null_value() : *it;
}

std::string as_text(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return {};
}

std::string text(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

const nlohmann::json& list(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    return v.is_array() ? v : empty_array();
}

double number(const nlohmann::json& j, std::string_view key, double fallback) {
    const auto& v = member(j, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        // The whole text must be a number: "87.5" gives 87.5, while "87 x" gives the fallback.
        if (!s.empty() && end && *end == '\0') return d;
    }
    return fallback;
}

}  // namespace lookup::jsonread
