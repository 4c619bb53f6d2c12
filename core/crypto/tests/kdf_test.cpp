/*
 * Checks both password derivations: Argon2id against the `argon2` command-line tool, which must be
 * installed, and for its error texts, and PBKDF2 against a fixed vector. Results are compared as
 * hex through one helper.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/crypto/argon2.hpp"
#include "core/crypto/kdf.hpp"
#include "core/crypto/sha256.hpp"
#include "core/testing/command.hpp"

namespace core::crypto {
namespace {

std::string hex(std::span<const unsigned char> bytes) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The reference command-line tool is the oracle: same password, salt and costs.
TEST(Argon2id, MatchesReferenceTool) {
  struct Case {
    std::string password, salt;
    Argon2Params params;
  };
  // The last case brings non-ASCII bytes, a trailing blank and two lanes, which would show a
  // password that was trimmed or re-encoded on the way.
  const Case cases[] = {
      {"password", "somesaltsomesalt", {32768, 2, 1}},  // the vault's costs
      {"x", "0123456789abcdef", {64, 1, 1}},
      {"p\xc3\xa4ss with blanks ", "saltsalt", {256, 3, 2}},
  };
  for (const auto& c : cases) {
    std::array<unsigned char, 32> out{};
    ASSERT_TRUE(argon2id(c.password, c.salt, c.params, out)) << c.password;
    // The password goes in on standard input, exactly as given. The tool's -k takes KiB, and -r
    // prints just the hash in hex, followed by the newline added in the comparison.
    auto ref = testing::run_command({"argon2", c.salt, "-id", "-t", std::to_string(c.params.passes), "-k",
                                     std::to_string(c.params.memory_kib), "-p", std::to_string(c.params.lanes),
                                     "-l", "32", "-r"},
                                    c.password);
    ASSERT_EQ(ref.exit_code, 0);
    EXPECT_EQ(hex(out) + "\n", ref.out) << c.password;
  }
}

TEST(Argon2id, RefusesBadInputWithLibraryText) {
  std::array<unsigned char, 32> out{};
  // Argon2 wants a salt of at least 8 bytes, and this one has 5.
  auto r = argon2id("pw", "short", {64, 1, 1}, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Salt is too short");
  // Here the salt just reaches 8 bytes, so the zero passes are what gets refused.
  r = argon2id("pw", "saltsalt", {64, 0, 1}, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Time cost is too small");
}

TEST(Pbkdf2HmacSha512, KnownVector) {
  // One iteration of "password" under "salt", 64 bytes (published test vector).
  std::array<unsigned char, 64> out{};
  ASSERT_TRUE(pbkdf2_hmac_sha512("password", "salt", 1, out));
  EXPECT_EQ(hex(out),
            "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
            "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce");
}

}  // namespace
}  // namespace core::crypto
