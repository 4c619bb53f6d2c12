#include "dictation/speech/formatter.hpp"

#include <array>
#include <mutex>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "dictation/app_state.hpp"
#include "dictation/speech/formatter_phrase.hpp"

namespace murmelle::speech {

namespace {

// In this order: "exclamation mark" before "exclamation point", "new line"
// before "new paragraph", "em dash" before "dash".
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 16> kSpokenPunctuation{{
    {u"period", u"."},
    {u"comma", u","},
    {u"question mark", u"?"},
    {u"exclamation mark", u"!"},
    {u"exclamation point", u"!"},
    {u"new line", u"\n"},
    {u"new paragraph", u"\n\n"},
    {u"open quote", u"\""},
    {u"close quote", u"\""},
    {u"open paren", u"("},
    {u"close paren", u")"},
    {u"colon", u":"},
    {u"semicolon", u";"},
    {u"em dash", u"\u2014"},
    {u"dash", u"-"},
    {u"ellipsis", u"..."},
}};

// A read-only alias of the table's text: nothing is copied.
icu::UnicodeString unicode_of(std::u16string_view s) { return {false, s.data(), static_cast<int32_t>(s.size())}; }

icu::UnicodeString unicode_of_utf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8_of(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Puts the full upper-case form of `c`, found at `index`, in its place,
// without a locale's rules ("ß" gives "SS"); returns the index after it.
int32_t upper_case_at(icu::UnicodeString& text, int32_t index, UChar32 c) {
  const icu::UnicodeString upper = icu::UnicodeString(c).toUpper(icu::Locale::getRoot());
  text.replace(index, U16_LENGTH(c), upper);
  return index + upper.length();
}

// In place: only the letters that change are touched.
void capitalise_sentences(icu::UnicodeString& text) {
  bool capitalise_next = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if (i == 0 && u_hasBinaryProperty(c, UCHAR_LOWERCASE)) {
      i = upper_case_at(text, i, c);  // the text's first character
    } else if (capitalise_next && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
      i = upper_case_at(text, i, c);
      capitalise_next = false;
    } else {
      if (c == u'.' || c == u'?' || c == u'!')
        capitalise_next = true;
      else if (c != u' ')
        capitalise_next = false;
      i += U16_LENGTH(c);
    }
  }
}

void format_in_place(icu::UnicodeString& text) {
  capitalise_sentences(text);
  for (const auto& [spoken, written] : kSpokenPunctuation) replace_phrase(text, unicode_of(spoken), unicode_of(written));
}

void remove_filter_phrases(icu::UnicodeString& text, const std::vector<std::string>& words) {
  for (const std::string& word : words) replace_phrase(text, unicode_of_utf8(word), {});
}

// Every run of white space (line breaks too) becomes one space; none is left
// at either end. In place: the text only shrinks, so each character is
// written at or before where it was read.
void collapse_white_space(icu::UnicodeString& text) {
  const int32_t length = text.length();
  char16_t* buffer = text.getBuffer(-1);
  if (buffer == nullptr) return;  // a bogus string has nothing to collapse
  int32_t written = 0;
  bool gap = false;
  for (int32_t i = 0; i < length;) {
    int32_t from = i;
    UChar32 c;
    U16_NEXT(buffer, i, length, c);
    if (u_isUWhiteSpace(c)) {
      gap = written > 0;
      continue;
    }
    if (gap) buffer[written++] = u' ';
    gap = false;
    while (from < i) buffer[written++] = buffer[from++];
  }
  text.releaseBuffer(written);
}

void apply_dictionary(icu::UnicodeString& text, const std::vector<DictionaryPair>& dictionary) {
  for (const auto& [spoken, written] : dictionary)
    replace_phrase(text, unicode_of_utf8(spoken), unicode_of_utf8(written));
}

std::string trimmed_utf8(const icu::UnicodeString& text) {
  int32_t start = 0, end = text.length();
  while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
  return utf8_of(text.tempSubString(start, end - start));
}

}  // namespace

std::string format_transcript(std::string_view text) {
  icu::UnicodeString unicode = unicode_of_utf8(text);
  format_in_place(unicode);
  return utf8_of(unicode);
}

std::string clean_transcript_text(std::string_view raw, const std::vector<std::string>& filter_words,
                                  const std::vector<DictionaryPair>& dictionary, bool smart_formatting) {
  icu::UnicodeString text = unicode_of_utf8(raw);
  remove_filter_phrases(text, filter_words);
  collapse_white_space(text);
  apply_dictionary(text, dictionary);
  if (smart_formatting) format_in_place(text);
  return trimmed_utf8(text);
}

std::string clean_transcript(const AppState& state, std::string_view raw) {
  const bool smart_formatting = snapshot_settings(state).smartFormattingEnabled;
  icu::UnicodeString text = unicode_of_utf8(raw);
  {
    std::lock_guard lock(state.hallucination_filter_words->mutex);
    remove_filter_phrases(text, state.hallucination_filter_words->value);
    collapse_white_space(text);
  }
  {
    std::lock_guard lock(state.personal_dictionary->mutex);
    apply_dictionary(text, state.personal_dictionary->value);
  }
  if (smart_formatting) {
    std::lock_guard lock(*state.pipeline_lock);
    format_in_place(text);
  }
  return trimmed_utf8(text);
}

}  // namespace murmelle::speech
