#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, FaultsAndReplacementsAgreeOnEverySequence) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, fault, lossy;
  };
  const std::vector<Case> cases = {
      {"plain ä € 𝄞", "", "plain ä € 𝄞"},
      {"a\xFF" "b", "invalid utf-8 sequence of 1 bytes from index 1", "a" + R + "b"},
      // Overlong, surrogate and past U+10FFFF: refused at the second byte.
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", R + R},
      {"x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1", "x" + R + R + R},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R + R + R},
      // A valid start cut short by a byte that cannot continue it is one replacement.
      {"\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0", R + "A"},
      {"ok\xF0\x9D\x84", "incomplete utf-8 byte sequence from index 2", "ok" + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::utf8_fault(c.in), c.fault) << c.in;
    EXPECT_EQ(core::valid_utf8(c.in), c.fault.empty()) << c.in;
    EXPECT_EQ(core::utf8_lossy(c.in), c.lossy) << c.in;
  }
}

}  // namespace
