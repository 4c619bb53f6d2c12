#pragma once
// The transcript clean-up between the speech provider and the delivery:
// filter phrases out, collapse white space, apply the personal dictionary
// and, when smart formatting is on, capitalise sentences and turn spoken
// punctuation into punctuation. Every phrase, dictionary entry and table row
// is compiled afresh on each run; nothing is kept between runs.

#include <string>
#include <string_view>
#include <vector>

#include "dictation/settings.hpp"

namespace murmelle {
struct AppState;
}

namespace murmelle::speech {

// Capitalises the first letter and each sentence start, then replaces the
// spoken punctuation words. Reads nothing but its argument.
std::string format_transcript(std::string_view text);

// The clean-up on plain lists, as the pipeline runs it but without the
// state's locks.
std::string clean_transcript_text(std::string_view raw, const std::vector<std::string>& filter_words,
                                  const std::vector<DictionaryPair>& dictionary, bool smart_formatting);

// The clean-up on the state's copies of the filter list and the dictionary,
// each read under its own lock, and smartFormattingEnabled from a snapshot;
// the formatting runs under pipeline_lock. The result may be empty. Never
// fails.
std::string clean_transcript(const AppState& state, std::string_view raw);

}  // namespace murmelle::speech
