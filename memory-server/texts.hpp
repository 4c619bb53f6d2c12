#pragma once
// Outside texts on their way into the database: PostgreSQL's text holds
// neither NUL characters nor invalid UTF-8, and either would fail the
// statement. A query string can carry both, so every outside text is made
// storable first.

#include <optional>
#include <string>
#include <string_view>

namespace neurovel {

// Invalid UTF-8 sequences become U+FFFD; NUL characters are dropped.
std::string storable(std::string_view text);

// A filter's value: none when it is missing or empty (no filter), else storable.
std::optional<std::string> given(const std::optional<std::string>& text);

// A search text whose every word is a term: websearch_to_tsquery would read
// quotes as a phrase, a leading "-" as NOT and a lone "or" as OR; those are
// blanked here, and it treats every other sign as a word break. It never
// fails on any input.
std::string search_terms(std::string_view text);

// The text cut to at most `max_bytes`, never inside a UTF-8 sequence.
std::string clipped(std::string_view text, std::size_t max_bytes);

// Whether `text` is a UUID in its usual form (memory ids are).
bool is_uuid(std::string_view text);

}  // namespace neurovel
