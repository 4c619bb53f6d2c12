/*
 * Cleans, cuts and checks outside text without touching the database. The byte repair sits in one
 * function, which the filter and search helpers call; clipping and the UUID check read the bytes
 * as given.
 */
#include "memory-server/texts.hpp"

#include <algorithm>
#include <cctype>

#include "core/base/utf8.hpp"

namespace neurovel {

std::string storable(std::string_view text) {
  std::string out = core::utf8_lossy(text);
  // NUL is valid UTF-8, so the repair above leaves it in.
  std::erase(out, '\0');
  return out;
}

std::optional<std::string> given(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return storable(*text);
}

std::string search_terms(std::string_view text) {
  std::string blanked = storable(text);
  std::replace_if(blanked.begin(), blanked.end(), [](char ch) { return ch == '"' || ch == '-' || std::isspace(static_cast<unsigned char>(ch)); }, ' ');
  std::string out;
  std::size_t i = 0;
  // For foo-bar OR "baz" the blanked text splits into foo, bar, OR and baz, giving "foo bar baz";
  // neighbouring blanks yield empty words, which are skipped.
  while (i < blanked.size()) {
    std::size_t end = blanked.find(' ', i);
    if (end == std::string::npos) end = blanked.size();
    std::string_view word(blanked.data() + i, end - i);
    bool is_or = word.size() == 2 && std::tolower(static_cast<unsigned char>(word[0])) == 'o' &&
                 std::tolower(static_cast<unsigned char>(word[1])) == 'r';
    if (!word.empty() && !is_or) {
      if (!out.empty()) out += ' ';
      out += word;
    }
    i = end + 1;
  }
  return out;
}

std::string clipped(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // text[cut] is the first byte dropped; while it continues a character, the cut moves back. A
  // two-byte character cut at 1 gives an empty string.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace neurovel
