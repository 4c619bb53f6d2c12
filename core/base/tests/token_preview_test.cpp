#include <gtest/gtest.h>

#include "core/base/token_preview.hpp"

namespace core {
namespace {

std::string bullets(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\xE2\x80\xA2";
  return out;
}

TEST(TokenPreview, ShowsEightCharactersOrOnlyBullets) {
  struct Case {
    std::string token;
    std::size_t short_bullets;
    std::string preview;
  } const cases[] = {
      {"", 8, bullets(8)},
      {"abc", 32, bullets(32)},
      {"abcdefg", 32, bullets(32)},
      {"abcdefgh", 32, "abcdefgh" + bullets(24)},
      {"0123456789abcdef0123456789abcdef", 32, "01234567" + bullets(24)},
      // Characters, not bytes: seven two-byte letters are still short, and
      // a long token is never cut inside a letter.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 32, bullets(32)},
      {"\xC3\xA9" "abcdefghij", 8, "\xC3\xA9" "abcdefg" + bullets(24)},
  };
  for (const auto& c : cases) EXPECT_EQ(token_preview(c.token, c.short_bullets), c.preview) << c.token;
}

}  // namespace
}  // namespace core
