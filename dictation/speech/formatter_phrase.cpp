#include "dictation/speech/formatter_phrase.hpp"

#include <utility>
#include <variant>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace murmelle::speech {

namespace {

// ICU's own \b never sits before a combining mark or a format character and
// looks past them backwards; a boundary here is a plain change between a
// word and a non-word character (or an edge of the text). The engine looks
// for the phrase as a literal and each candidate's two edges are checked
// here, which is what look-arounds on ICU's \w around the phrase would
// assert. Where the phrase's end character is known, only the side that can
// hold is asserted: the phrase supplies the other.
struct Boundaries {
  bool empty;       // no end characters: any change between word and non-word
  bool word_first;  // the phrase starts with a word character
  bool word_last;   // the phrase ends with one
};

Boundaries boundaries_of(const icu::UnicodeString& phrase) {
  if (phrase.isEmpty()) return {true, false, false};
  return {false, is_word_char(phrase.char32At(0)), is_word_char(phrase.char32At(phrase.length() - 1))};
}

bool word_before(const icu::UnicodeString& text, int32_t index) {
  return index > 0 && is_word_char(text.char32At(index - 1));
}

bool word_at(const icu::UnicodeString& text, int32_t index) {
  return index < text.length() && is_word_char(text.char32At(index));
}

bool on_boundaries(const Boundaries& b, const icu::UnicodeString& text, int32_t start, int32_t end) {
  if (b.empty) return word_before(text, start) != word_at(text, start);
  return word_before(text, start) != b.word_first && word_at(text, end) != b.word_last;
}

// The written form split once into literal runs and places for the match.
struct WholeMatch {};
using Piece = std::variant<icu::UnicodeString, WholeMatch>;

bool is_name_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A group name that reads as the number 0 ("0", "00").
bool names_whole_match(const icu::UnicodeString& name) {
  if (name.isEmpty()) return false;
  for (int32_t i = 0; i < name.length(); ++i)
    if (name[i] != u'0') return false;
  return true;
}

std::vector<Piece> parse_written(const icu::UnicodeString& written) {
  std::vector<Piece> pieces;
  icu::UnicodeString literal;
  auto reference = [&](const icu::UnicodeString& name) {
    if (!names_whole_match(name)) return;  // no such group: nothing is inserted
    if (!literal.isEmpty()) pieces.emplace_back(std::move(literal));
    literal.remove();
    pieces.emplace_back(WholeMatch{});
  };
  const int32_t n = written.length();
  for (int32_t i = 0; i < n;) {
    const char16_t c = written[i];
    if (c != u'$' || i + 1 >= n) {
      literal += c;
      ++i;
    } else if (written[i + 1] == u'$') {
      literal += u'$';
      i += 2;
    } else if (written[i + 1] == u'{') {
      const int32_t close = written.indexOf(u'}', i + 2);
      if (close < 0) {
        literal += c;
        ++i;
      } else {
        reference(icu::UnicodeString(written, i + 2, close - i - 2));
        i = close + 1;
      }
    } else {
      int32_t end = i + 1;
      while (end < n && is_name_char(written[end])) ++end;
      if (end == i + 1) {
        literal += c;
        ++i;
      } else {
        reference(icu::UnicodeString(written, i + 1, end - i - 1));
        i = end;
      }
    }
  }
  if (!literal.isEmpty()) pieces.emplace_back(std::move(literal));
  return pieces;
}

}  // namespace

bool is_word_char(UChar32 c) {
  constexpr uint32_t kWordCategories = U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK;
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & kWordCategories) != 0 || c == 0x200C ||
         c == 0x200D;
}

void replace_phrase(icu::UnicodeString& text, const icu::UnicodeString& phrase, const icu::UnicodeString& written) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(phrase, text, UREGEX_LITERAL | UREGEX_CASE_INSENSITIVE, status);
  if (U_FAILURE(status)) return;
  const Boundaries boundaries = boundaries_of(phrase);
  std::vector<Piece> pieces;
  bool parsed = false;
  icu::UnicodeString out;
  int32_t copied = 0;
  bool found = matcher.find(status);
  while (found && U_SUCCESS(status)) {
    const int32_t start = matcher.start(status), end = matcher.end(status);
    if (U_FAILURE(status)) return;
    if (!on_boundaries(boundaries, text, start, end)) {
      // Not a whole word here: the next try starts one character further on,
      // where a match overlapping this candidate may still stand.
      if (start >= text.length()) break;
      found = matcher.find(text.moveIndex32(start, 1), status);
      continue;
    }
    if (!parsed) {
      pieces = parse_written(written), parsed = true;
      out = icu::UnicodeString(text.length() + 16, UChar32{0}, 0);  // empty, with room for the usual result
    }
    out.append(text, copied, start - copied);
    for (const Piece& piece : pieces) {
      if (const auto* literal = std::get_if<icu::UnicodeString>(&piece))
        out.append(*literal);
      else
        out.append(text, start, end - start);
    }
    copied = end;
    found = matcher.find(status);
  }
  if (!parsed || U_FAILURE(status)) return;
  out.append(text, copied, text.length() - copied);
  text = std::move(out);
}

}  // namespace murmelle::speech
