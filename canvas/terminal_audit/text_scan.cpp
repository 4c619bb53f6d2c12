/*
 * Trims and lowercases text byte by byte, without the locale; the trims return views into the
 * caller's buffer, which must outlive them.
 */
#include "canvas/terminal_audit/text_scan.hpp"

#include <algorithm>

namespace tessaly::terminal_audit {
namespace {
constexpr std::string_view kBlanks = " \t\r\n\f\v";
}

std::string_view trim_end(std::string_view text) {
  const auto last = text.find_last_not_of(kBlanks);
  return last == text.npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  // Text of blanks alone is empty by now, so the search gives npos and min turns that into 0, a
  // start substr accepts.
  return text.substr(std::min(text.size(), text.find_first_not_of(kBlanks)));
}

std::string to_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace tessaly::terminal_audit
