#pragma once
// Whole-word, case-insensitive phrase replacement on ICU's regular
// expressions: the one matching rule of the transcript clean-up (filter
// phrases, the personal dictionary and the spoken punctuation).

#include <unicode/unistr.h>

namespace murmelle::speech {

// Replaces, from left to right, every non-overlapping match of `phrase` in
// `text` by `written`. The phrase matches case-insensitively and only
// between word boundaries; in `written`, "$$" is one "$", "$0" (or "${0}")
// the matched text, and a reference to any other group name nothing. The
// phrase is compiled afresh on each call, as a literal; if the engine
// refuses it (out of memory), the text stays as it is.
void replace_phrase(icu::UnicodeString& text, const icu::UnicodeString& phrase, const icu::UnicodeString& written);

// Word characters as the boundaries see them: letters (Alphabetic), marks,
// decimal digits, connector punctuation and the two joiners.
bool is_word_char(UChar32 c);

}  // namespace murmelle::speech
