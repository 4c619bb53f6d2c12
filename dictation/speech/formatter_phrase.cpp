#include "dictation/speech/formatter_phrase.hpp"

#include <string_view>
#include <variant>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uchar.h>

namespace murmelle::speech {

namespace {

// ICU's own \b never sits before a combining mark or a format character and
// looks past them backwards; a boundary here is a plain change between a
// word and a non-word character (or an edge of the text), so it is spelled
// out with look-arounds on ICU's \w (Alphabetic, marks, decimal digits,
// connector punctuation, U+200C, U+200D). Where the phrase's end character
// is known, only the side that can hold is asserted: the phrase supplies the
// other.
icu::UnicodeString boundary_before(const icu::UnicodeString& phrase) {
  if (phrase.isEmpty()) return u"(?:(?<=\\w)(?!\\w)|(?<!\\w)(?=\\w))";
  return is_word_char(phrase.char32At(0)) ? u"(?<!\\w)" : u"(?<=\\w)";
}

icu::UnicodeString boundary_after(const icu::UnicodeString& phrase) {
  if (phrase.isEmpty()) return {};  // the one assertion before covers both ends
  return is_word_char(phrase.char32At(phrase.length() - 1)) ? u"(?!\\w)" : u"(?=\\w)";
}

bool is_regex_meta(char16_t c) {
  return std::u16string_view(u"\\.+*?()|[]{}^$#&-~").find(c) != std::u16string_view::npos;
}

icu::UnicodeString phrase_pattern(const icu::UnicodeString& phrase) {
  icu::UnicodeString pattern(u"(?i)");
  pattern += boundary_before(phrase);
  for (int32_t i = 0; i < phrase.length(); ++i) {
    if (is_regex_meta(phrase[i])) pattern += u'\\';
    pattern += phrase[i];
  }
  pattern += boundary_after(phrase);
  return pattern;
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
  icu::RegexMatcher matcher(phrase_pattern(phrase), text, 0, status);
  if (U_FAILURE(status)) return;
  std::vector<Piece> pieces;
  bool parsed = false;
  icu::UnicodeString out;
  int32_t copied = 0;
  while (matcher.find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher.start(status), end = matcher.end(status);
    if (U_FAILURE(status)) return;
    if (!parsed) pieces = parse_written(written), parsed = true;
    out.append(text, copied, start - copied);
    for (const Piece& piece : pieces) {
      if (const auto* literal = std::get_if<icu::UnicodeString>(&piece))
        out.append(*literal);
      else
        out.append(text, start, end - start);
    }
    copied = end;
  }
  if (!parsed || U_FAILURE(status)) return;
  out.append(text, copied, text.length() - copied);
  text = std::move(out);
}

}  // namespace murmelle::speech
