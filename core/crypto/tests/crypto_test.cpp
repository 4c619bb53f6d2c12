/*
 * Checks hashing, authenticated encryption and random identifiers, by fixed vectors where the
 * output is determined and by shape and uniqueness where it is random.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/crypto/aes_gcm.hpp"
#include "core/crypto/random.hpp"
#include "core/crypto/sha256.hpp"

namespace core::crypto {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AesGcm, KnownVectorAndRoundTrip) {
  // GCM test case 13 of the original submission: zero key, zero nonce, empty plaintext.
  AesKey zero{};
  auto tag = aes_gcm_encrypt(zero, std::string(12, '\0'), "");
  ASSERT_TRUE(tag);
  // With no plaintext to encrypt, the output is the 16-byte tag alone.
  EXPECT_EQ(to_hex(*tag), "530f8afbc74536b9a963b4f1c4cb738b");

  AesKey key{};
  key[0] = 7;
  auto sealed = aes_gcm_seal(key, "{\"a\":1}");
  ASSERT_TRUE(sealed);
  // The nonce takes 12 bytes, the text 7 and the tag 16, 35 in all.
  EXPECT_EQ(sealed->size(), 12u + 7u + 16u);
  EXPECT_EQ(aes_gcm_open(key, *sealed).value(), "{\"a\":1}");
  EXPECT_NE(*aes_gcm_seal(key, "{\"a\":1}"), *sealed);  // a new nonce every time

  std::string tampered = *sealed;
  // A single flipped bit must make opening fail, as must the wrong key below.
  tampered[14] ^= 1;
  EXPECT_FALSE(aes_gcm_open(key, tampered));
  EXPECT_FALSE(aes_gcm_open(zero, *sealed));
  // 27 bytes is one short of a nonce and a tag (12 + 16), so even an empty text could not fit.
  EXPECT_FALSE(aes_gcm_open(key, sealed->substr(0, 27)));
}

TEST(Random, UuidsAndTokens) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex token("[0-9a-f]{32}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto id = uuid_v4();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, uuid)) << *id;
    auto t = new_token();
    ASSERT_TRUE(t);
    EXPECT_TRUE(std::regex_match(*t, token)) << *t;
    seen.insert(*t);
  }
  // A set drops duplicates, so 50 entries mean that no token came twice.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace core::crypto
