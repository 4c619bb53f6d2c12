// The transcript clean-up: filter phrases, white space, the personal
// dictionary and smart formatting, on the regular-expression engine the
// pipeline runs.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dictation/app_state.hpp"
#include "dictation/speech/formatter.hpp"

namespace murmelle::speech {
namespace {

struct Case {
  const char* name;
  std::string raw;
  std::optional<std::vector<std::string>> filter;  // unset: the default list
  std::vector<DictionaryPair> dictionary;
  bool smart;
  std::string expected;
};

TEST(Cleanup, Table) {
  const std::vector<Case> cases = {
      // Filter phrases, whole words, any case.
      {"filler removed, comma kept", "I like it, you know", {}, {}, true, "I it,"},
      {"phrase before punctuation", "Thank you for watching!", {}, {}, true, "!"},
      {"no boundary inside a word", "Umbrella", {}, {}, true, "Umbrella"},
      {"upper and title case", "UM well Um ok", {}, {}, true, "Well ok"},
      {"only filler", "um  uh\nhmm", {}, {}, true, ""},
      {"empty phrase changes nothing", "a b", std::vector<std::string>{""}, {}, false, "a b"},
      {"case folding beyond ASCII", "l'\u00e9cole ouvre", std::vector<std::string>{"\u00c9COLE"}, {}, false, "l' ouvre"},
      {"meta characters are literal", "a b a|b", std::vector<std::string>{"a|b"}, {}, false, "a b"},
      // A combining mark is a word character: no boundary before or after it
      // (the engine's own \b would find one after a space before the mark).
      {"mark after the phrase", "cafe\u0301 cafe", std::vector<std::string>{"cafe"}, {}, false, "cafe\u0301"},
      {"mark before the phrase", "x \u0301um", {}, {}, false, "x \u0301um"},
      // A format character is no word character: the phrase ends before it.
      {"soft hyphen after the phrase", "um\u00adok", {}, {}, false, "\u00adok"},
      // The engine folds case fully, so "strasse" matches "Straße"; simple
      // folding would leave it. Kept as a known difference.
      {"full case folding", "die Stra\u00dfe hier", std::vector<std::string>{"strasse"}, {}, false, "die hier"},
      // White space.
      {"runs of white space", " a\n\tb  c\u00a0d\u2003", std::vector<std::string>{}, {}, false, "a b c d"},
      // Dictionary.
      {"written form as it stands", "Gonna go", {}, {{"gonna", "going to"}}, false, "going to go"},
      {"then capitalised", "Gonna go", {}, {{"gonna", "going to"}}, true, "Going to go"},
      {"empty spoken form at every boundary", "hi there", {}, {{"", "|"}}, false, "|hi| |there|"},
      {"$0 is the match", "Wow that", {}, {{"wow", "$0!"}}, false, "Wow! that"},
      {"${0} and $00 too", "wow", {}, {{"wow", "${0}-$00"}}, false, "wow-wow"},
      {"other group names are empty", "wow that", {}, {{"wow", "[$5${x}$0a]"}}, false, "[] that"},
      {"$$ and a lone $", "pay now", {}, {{"pay", "$$5 $ ${"}}, false, "$5 $ ${ now"},
      {"phrase ending in a symbol needs a word after", "c++ and c++x", {}, {{"c++", "C plus plus"}}, false,
       "c++ and C plus plusx"},
      // "ab ab" first matches inside "cab ab": the whole-word match starts
      // within that candidate.
      {"whole word overlapping a rejected candidate", "cab ab ab", {}, {{"ab ab", "X"}}, false, "cab X"},
      // Smart formatting.
      {"sentence starts", "what time is it? it's late. ok", {}, {}, true, "What time is it? It's late. Ok"},
      {"a digit clears the flag", "done. 3 apples", {}, {}, true, "Done. 3 apples"},
      {"spoken punctuation after capitals", "hello period how are you question mark", {}, {}, true,
       "Hello . how are you ?"},
      {"em dash before dash", "say em dash now", {}, {}, true, "Say \u2014 now"},
      {"exclamation and paragraphs", "wow exclamation point new paragraph ok ellipsis", {}, {}, true,
       "Wow ! \n\n ok ..."},
      {"a written line feed clears the flag", "end nl next", {}, {{"nl", ".\n"}}, true, "End .\n next"},
      {"without it the next word is capitalised", "end nl next", {}, {{"nl", "."}}, true, "End . Next"},
      {"sharp s upper-cases to SS", "\u00dfa. \u00dfb", {}, {}, true, "SSa. SSb"},
      {"decomposed first letter", "e\u0301t\u00e9", {}, {}, true, "E\u0301t\u00e9"},
      {"off: words and case stay", "hello period. next", {}, {}, false, "hello period. next"},
  };
  const std::vector<std::string> defaults = Settings{}.hallucinationFilterWords;
  for (const Case& c : cases) {
    EXPECT_EQ(clean_transcript_text(c.raw, c.filter.value_or(defaults), c.dictionary, c.smart), c.expected)
        << c.name;
  }
}

TEST(Cleanup, FormatTranscriptAlone) {
  EXPECT_EQ(format_transcript(""), "");
  // Line breaks are the caller's: formatting keeps them and they clear the flag.
  EXPECT_EQ(format_transcript("one.\ntwo new line three"), "One.\ntwo \n three");
}

// The state's copies of the two lists are what the pipeline reads, and the
// snapshot's smartFormattingEnabled decides the formatting.
TEST(Cleanup, ReadsTheStatesCopies) {
  Settings settings;
  settings.hallucinationFilterWords = {"never"};
  auto state = make_app_state(settings, nullptr);
  state->hallucination_filter_words->value = {"zap"};
  state->personal_dictionary->value = {{"x", "y"}};
  EXPECT_EQ(clean_transcript(*state, "zap x never period"), "Y never .");
  state->settings->value.smartFormattingEnabled = false;
  EXPECT_EQ(clean_transcript(*state, "zap x never period"), "y never period");
}

}  // namespace
}  // namespace murmelle::speech
