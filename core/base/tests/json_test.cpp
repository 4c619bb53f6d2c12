/*
 * Checks that compact_string writes a string exactly as compact writes a Json built from it, over
 * inputs that need escapes or hold broken UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/json.hpp"

namespace core::json {
namespace {

TEST(CompactString, WritesAStringAsTheCompactTextDoes) {
  const std::string texts[] = {"",
                               "plain text / with ~ and 0x7f \x7f",
                               "a \"quote\"",
                               "back\\slash",
                               std::string("nul \0 and \x01 \x1f", 15),
                               "\b\f\n\r\t",
                               "caf\xC3\xA9 \xF0\x9F\x94\x91",
                               "cut \xC3",
                               "bad \xFF\xFE end",
                               "overlong \xC0\xAF",
                               "surrogate \xED\xA0\x80",
                               "past the last \xF4\x90\x80\x80",
                               "last \xF4\x8F\xBF\xBF and \"\xE2\x80\xA6\"\n"};
  for (const auto& text : texts) EXPECT_EQ(compact_string(text), compact(Json(text))) << text;
  // Bytes 0x00 to 0x7F in one string, NUL included, since each is appended on its own.
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  EXPECT_EQ(compact_string(every_ascii), compact(Json(every_ascii)));
  // A fixed result, because the comparisons above would also pass if both writers shared a
  // mistake.
  EXPECT_EQ(compact_string("v"), R"("v")");
}

}  // namespace
}  // namespace core::json
