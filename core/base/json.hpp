#pragma once
// JSON values and their text forms. `Json` keeps object keys in ascending byte
// order; `OrderedJson` keeps them in insertion order, for records whose field
// order is part of their form.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace core::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact text: no white space between tokens, non-ASCII written as UTF-8.
// Invalid UTF-8 inside strings is replaced rather than thrown on.
std::string compact(const Json& value);
std::string compact(const OrderedJson& value);

// The compact text of one string value, as compact(Json(text)) writes it,
// without building the value when the text is ASCII.
std::string compact_string(std::string_view text);

// Pretty text: two blanks per level, "key": value, no final line break.
std::string pretty(const Json& value);
std::string pretty(const OrderedJson& value);

// The member `key` of an object when it is a string; none otherwise.
std::optional<std::string> string_member(const Json& object, std::string_view key);
std::optional<std::string> string_member(const OrderedJson& object, std::string_view key);

// Lenient parse of a stored JSON text (no exceptions); nullopt when it is not JSON.
std::optional<Json> try_parse(std::string_view text);

}  // namespace core::json
