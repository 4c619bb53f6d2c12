#pragma once
// JSON texts the hub stored (event and task payloads), as it reads them back.

#include <string>
#include <string_view>

#include "core/base/json.hpp"

namespace pellmoor::server {

// The value of a stored text. What the store writes is always JSON; text put
// there by another tool that does not parse reads as an empty object.
core::json::Json parse_stored_json(std::string_view text);

// Whether the text is exactly what core::json::compact writes for its value:
// no white space, object keys in ascending byte order without repeats, numbers
// and strings written as the writer writes them. Checked in one pass without
// building the value, whose tree can take ten times the text's size.
bool is_compact_json(std::string_view text);

// Appends core::json::compact(parse_stored_json(text)). Text the store wrote
// is already in that form and is copied as it is.
void append_stored_json(std::string& out, std::string_view text);

}  // namespace pellmoor::server
