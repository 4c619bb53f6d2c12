/*
 * Rewrites the text in one pass, skipping a run of blanks and then copying one word between
 * quotes.
 */
#include "knowledge-server/fts_query.hpp"

namespace thinkrel::knowledge {

std::string match_expression(std::string_view text) {
  std::string out;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0'; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    // Blanks at the end stop here, before a quote opens, so they add no empty term.
    if (i == text.size()) break;
    if (!out.empty()) out += ' ';
    out += '"';
    for (; i < text.size() && !blank(text[i]); ++i) {
      out += text[i];
      if (text[i] == '"') out += '"';  // FTS5's escape inside a string
    }
    out += '"';
  }
  return out;
}

}  // namespace thinkrel::knowledge
