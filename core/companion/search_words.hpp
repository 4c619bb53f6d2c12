#pragma once
// How many words a search may hold. Each word is one more term for the
// full-text index to match and rank, and the cost of a search grows faster
// than its words: a text of a million words would hold a worker for minutes.

#include <cstddef>
#include <string_view>

#include "core/base/error.hpp"

namespace core::companion {

inline constexpr std::size_t kMaxSearchWords = 64;

// The words of `text`, separated by ASCII blanks (NUL counts as one).
std::size_t search_word_count(std::string_view text);

// An error naming the bound and the count when `text` holds more words.
core::Status check_search_words(std::string_view text);

}  // namespace core::companion
