#include "vault/vault/value_withholding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lockmere {
namespace {

constexpr std::string_view W = kValueWithheld;

std::string with(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<std::string_view> values;
  bool more_follows;
  std::string expected;
  std::size_t held;
};

TEST(ValueWithholding, ReplacesEveryOccurrenceAndHoldsBackABeginning) {
  const Case cases[] = {
      {"nothing to find", "plain output\n$ ", {"s3cr3t-token"}, false, "plain output\n$ ", 0},
      {"every occurrence, at the very start and end",
       "tok-9f2a said tok-9f2a\ntok-9f2a",
       {"tok-9f2a"},
       false,
       with({W, " said ", W, "\n", W}),
       0},
      {"a value inside another is not half replaced", "key=abcd-1234-wxyz;", {"1234", "abcd-1234-wxyz"}, false,
       with({"key=", W, ";"}), 0},
      {"two values that share bytes give one marker", "x:AAAABBBBCCCC:y", {"AAAABBBB", "BBBBCCCC"}, false,
       with({"x:", W, ":y"}), 0},
      {"values side by side give one marker each", "AAAABBBB", {"AAAA", "BBBB"}, false, with({W, W}), 0},
      {"too short values stay", "pin 123 and 1, key k9x", {"123", "1", "k9", ""}, false, "pin 123 and 1, key k9x",
       0},
      {"the shortest withheld value", "a 1234 b", {"1234"}, false, with({"a ", W, " b"}), 0},
      {"a value's beginning at the end is posted without more", "end: hunter-2", {"hunter-22x"}, false,
       "end: hunter-2", 0},
      {"a value's beginning at the end is held", "end: hunter-2", {"hunter-22x"}, true, "end: ", 8},
      {"even its first byte", "ends with h", {"hunter-22x"}, true, "ends with ", 1},
      {"an occurrence the held part cuts into is held whole", "-- ABCDEFGH", {"ABCDEFGH", "FGHIJKLM"}, true,
       "-- ", 8},
      {"a whole value at the end with more to come", "got XYZW-1", {"XYZW-1"}, true, with({"got ", W}), 0},
      {"a value a terminal wrapped onto an indented line", "key: sk-live-01\n     23456789 ok\n",
       {"sk-live-0123456789"}, false, with({"key: ", W, " ok\n"}), 0},
      {"a blank without a line break is no wrap", "key: sk-live-01 23456789 ok", {"sk-live-0123456789"}, false,
       "key: sk-live-01 23456789 ok", 0},
      {"a wrap at the end waits for the next line", "key: sk-live-01\n  ", {"sk-live-0123456789"}, true, "key: ",
       13},
      {"the longest value is tried first", "QQQQRRRR", {"QQQQ", "QQQQRRRR", "QQQQRR"}, false, with({W}), 0},
  };
  for (const auto& c : cases) {
    const auto out = withhold_values(c.text, c.values, c.more_follows);
    EXPECT_EQ(out.text, c.expected) << c.what;
    EXPECT_EQ(out.held, c.held) << c.what;
  }
}

// A text cut anywhere and sent piece by piece, each held part put in front
// of the next, comes out as the whole text would.
TEST(ValueWithholding, PiecesGiveWhatTheWholeGives) {
  const std::vector<std::string_view> values = {"sk-live-0123456789", "0123", "live-01"};
  const std::string text = "a sk-live-0123456789 b 0123 c sk-live-0123456789";
  const auto whole = withhold_values(text, values, false).text;
  EXPECT_EQ(whole, with({"a ", W, " b ", W, " c ", W}));
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const auto first = withhold_values(std::string_view(text).substr(0, cut), values, true);
    const std::string carried = text.substr(cut - first.held, first.held) + text.substr(cut);
    EXPECT_EQ(first.text + withhold_values(carried, values, false).text, whole) << "cut at " << cut;
  }
}

// A value that a text of one byte repeated begins at every place, differing
// only at its end, costs the length of one times the other to look for:
// past the bound the rest is withheld whole, and the vault is not held up.
// So does a value of blanks and then another byte in a run of blanks, each
// place looking through the rest of the run for a line break.
TEST(ValueWithholding, ATextTooCostlyToLookThroughIsWithheldFromWhereTheWorkRanOut) {
  const struct {
    std::string value, text;
  } cases[] = {
      {std::string(4096, 'a') + "b", std::string(200000, 'a')},
      {"    x", std::string(64 * 1024, ' ')},
  };
  for (const auto& c : cases)
    for (const bool more_follows : {false, true}) {
      const auto out = withhold_values(c.text, std::vector<std::string_view>{c.value}, more_follows);
      ASSERT_TRUE(out.text.ends_with(W)) << c.value.size() << more_follows;
      const auto seen = out.text.size() - W.size();
      EXPECT_LT(seen, c.text.size()) << c.value.size() << more_follows;
      EXPECT_EQ(out.text.substr(0, seen), c.text.substr(0, seen)) << c.value.size() << more_follows;
      EXPECT_EQ(out.held, 0u) << c.value.size() << more_follows;
    }
}

TEST(ValueWithholding, AThousandValuesInALargeText) {
  std::vector<std::string> kept;
  for (int i = 0; i < 1000; ++i) kept.push_back("value-" + std::to_string(i * 7919) + "-end");
  const std::vector<std::string_view> values(kept.begin(), kept.end());
  std::string text, expected;
  for (int i = 0; text.size() < 64 * 1024; ++i) {
    text += "line " + std::to_string(i) + " of output\n";
    expected += "line " + std::to_string(i) + " of output\n";
    if (i % 100 == 0) {
      text += kept[static_cast<std::size_t>(i) % kept.size()] + "\n";
      expected += std::string(W) + "\n";
    }
  }
  EXPECT_EQ(withhold_values(text, values, false).text, expected);
}

}  // namespace
}  // namespace lockmere
