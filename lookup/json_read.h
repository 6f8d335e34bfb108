// Reading members of web-service replies. A missing member, a null, a value
// of another type and an empty text all read as "nothing".
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lookup::jsonread {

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
