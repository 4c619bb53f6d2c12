/*
 * Counts words in one pass without allocating, and turns a count above the bound into an error for
 * the caller to pass on.
 */
#include "core/companion/search_words.hpp"

#include <string>

namespace core::companion {

std::size_t search_word_count(std::string_view text) {
  // The range '\t' to '\r' takes in newline, vertical tab and form feed. Bytes of characters
  // beyond ASCII fall outside it and count as parts of words.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; };
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    if (blank(c)) {
      in_word = false;
    } else if (!in_word) {
      // A word counts at its first character, so repeated or outer blanks add nothing: " a  b "
      // gives 2.
      in_word = true;
      ++words;
    }
  }
  return words;
}

core::Status check_search_words(std::string_view text) {
  const std::size_t words = search_word_count(text);
  if (words <= kMaxSearchWords) return {};
  return core::fail("a search takes at most " + std::to_string(kMaxSearchWords) + " words; this one has " +
                    std::to_string(words));
}

}  // namespace core::companion
