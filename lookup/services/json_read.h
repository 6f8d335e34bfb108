// Reading web-service replies: parsing with a bound on nesting, then reading
// members. A missing member, a null, a value of another type and an empty
// text all read as "nothing".
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lookup::jsonread {

// Deepest nesting of arrays and objects a reply may have. Real replies stay
// below ten; a deeper one is hostile or broken, and copying, printing or
// freeing it recursively could exhaust the stack.
inline constexpr int kMaxDepth = 64;

// Parses `text` as JSON; a discarded value (is_discarded()) when it is not
// JSON or nests deeper than `max_depth`. Never throws. Every reply of a web
// service and every settings file goes through this, never through
// Json::parse directly.
template <typename Json = nlohmann::json>
Json parse(std::string_view text, int max_depth = kMaxDepth) {
    bool too_deep = false;
    // The callback sees each value's depth as the parser reaches it; saying
    // no to a too-deep container drops it without building its contents.
    typename Json::parser_callback_t limit = [&too_deep, max_depth](int depth, nlohmann::json::parse_event_t event,
                                                                     Json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= max_depth) {
            too_deep = true;
            return false;
        }
        return !too_deep;
    };
    Json j = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
    if (too_deep) return Json(nlohmann::json::value_t::discarded);
    return j;
}

// parse() when the result is an object, else null.
nlohmann::json parse_object(std::string_view text);

// The member when `j` is an object that holds it, else null.
const nlohmann::json& member(const nlohmann::json& j, std::string_view key);

// Text of a string member; empty for anything else.
std::string text(const nlohmann::json& j, std::string_view key);

// A string as is; a whole number written in decimal; anything else empty.
std::string as_text(const nlohmann::json& v);

// The member when it is an array, else an empty array.
const nlohmann::json& list(const nlohmann::json& j, std::string_view key);

// A number member (or a text that holds one); `fallback` otherwise.
double number(const nlohmann::json& j, std::string_view key, double fallback);

}  // namespace lookup::jsonread
