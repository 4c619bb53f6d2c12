// The two URL encodings: one query or path component, and form data as
// browsers send it.

#include <gtest/gtest.h>

#include "core/net/percent.hpp"

namespace core::net {
namespace {

// Compares form_encode, percent_encode and path_segment with fixed results, and sends
// form_encode's output back through percent_decode. The encoders differ on a few characters: a
// space is "+" in form data but "%20" in a component, and "~" and "*" swap which of them is
// escaped.
TEST(FormEncode, FollowsTheUrlStandardNotCurl) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a b", "a+b"},
      {"*-._", "*-._"},
      {"~", "%7E"},
      {"a&b=c+d", "a%26b%3Dc%2Bd"},
      {"100%", "100%25"},
      {"/?#", "%2F%3F%23"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\n", 2), "%00%0A"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

TEST(FormEncode, EveryByteComesBackThroughTheFormDecoder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The flag makes the decoder read "+" as a space; a real plus arrives as "%2B", so the two stay
  // distinct.
  EXPECT_EQ(percent_decode(form_encode(all), true), all);
}

TEST(FormEncode, PairsKeepTheirOrder) {
  EXPECT_EQ(form_encode({{"q", "a b&c"}, {"limit", "50"}, {"project", ""}}), "q=a+b%26c&limit=50&project=");
  // The type is spelled out because a bare {} could also mean an empty text.
  EXPECT_EQ(form_encode(std::vector<std::pair<std::string, std::string>>{}), "");
}

TEST(PercentEncode, LeavesOnlyUnreservedCharacters) {
  EXPECT_EQ(percent_encode("a b/c~d*"), "a%20b%2Fc~d%2A");
  EXPECT_EQ(percent_encode(".."), "..");
}

TEST(PathSegment, NeverLeavesItsSegment) {
  EXPECT_EQ(path_segment("a/b?c#d"), "a%2Fb%3Fc%23d");
  // URL resolution removes "." and ".." as segments, so their dots are escaped; "..." is an
  // ordinary name.
  EXPECT_EQ(path_segment("."), "%2E");
  EXPECT_EQ(path_segment(".."), "%2E%2E");
  EXPECT_EQ(path_segment("..."), "...");
  EXPECT_EQ(path_segment(""), "");
}

}  // namespace
}  // namespace core::net
