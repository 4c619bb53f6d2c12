/*
 * Holds the mnemonic code to outside evidence: a digest of the word list, phrases with known
 * verdicts, a known seed, and a Python implementation run as a child process. The last test needs
 * /usr/bin/python3 with the `mnemonic` package.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/crypto/bip39.hpp"
#include "core/crypto/bip39_words.hpp"
#include "core/crypto/sha256.hpp"
#include "core/testing/command.hpp"

namespace core::crypto {
namespace {

// Leaves a blank after the last copy too, so a final word can be appended directly: repeat("zoo",
// 2) + "wrong" gives "zoo zoo wrong".
std::string repeat(std::string_view word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) (s += word) += ' ';
  return s;
}

TEST(Bip39, WordListIsThePublishedOne) {
  std::string text;
  // The digest covers the list with a newline after every word, the last one included.
  for (auto w : kBip39English) (text += w) += '\n';
  EXPECT_EQ(sha256_hex(text), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
  // Word lookup is a binary search.
  EXPECT_TRUE(std::is_sorted(kBip39English.begin(), kBip39English.end()));
}

TEST(Bip39, ChecksPhrases) {
  struct Case {
    std::string phrase;
    std::string error;  // empty: valid
  };
  // Twelve words hold 132 bits, 128 of entropy and 4 of checksum. Eleven times "abandon" (index 0)
  // leaves the checksum in the last word's low bits: for all-zero entropy it is 3, so "about"
  // (index 3) passes and "abandon" fails.
  const Case cases[] = {
      {repeat("abandon", 11) + "about", ""},
      {repeat("abandon", 23) + "art", ""},
      {repeat("zoo", 11) + "wrong", ""},
      {repeat("abandon", 10) + "abandonn about", "invalid word in phrase"},
      {repeat("abandon", 11) + "About", "invalid word in phrase"},
      {repeat("abandon", 11) + "abandon", "invalid checksum"},
      {repeat("abandon", 23) + "about", "invalid checksum"},
      {repeat("abandon", 10) + "about", "invalid number of words in phrase: 11"},
      {repeat("abandon", 24) + "art", "invalid number of words in phrase: 25"},
      {repeat("abandon", 12) + "about", "invalid number of words in phrase: 13"},
      {"", "invalid number of words in phrase: 0"},
  };
  for (const auto& c : cases) {
    auto r = check_mnemonic(c.phrase);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is read only
      // when there is one.
      EXPECT_TRUE(r) << c.phrase << ": " << r.error().message();
    } else {
      // ASSERT ends the test here on an unexpected success, before error() is read below.
      ASSERT_FALSE(r) << c.phrase;
      EXPECT_EQ(r.error().message(), c.error) << c.phrase;
    }
  }
}

TEST(Bip39, SeedOfPublishedVector) {
  auto seed = mnemonic_to_seed(repeat("abandon", 11) + "about", "TREZOR");
  ASSERT_TRUE(seed);
  EXPECT_EQ(to_hex(std::string_view(reinterpret_cast<const char*>(seed->data()), seed->size())),
            "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7"
            "a3c4ab7c81b2f001698e7463b04");
}

// The reference Python implementation accepts what we generate and derives the same seed.
TEST(Bip39, GeneratedPhrasesAgreeWithReference) {
  // Collects the phrases to show that they differ; the length 24 comes twice so that two phrases
  // of equal length are compared as well.
  std::set<std::string> seen;
  for (std::size_t words : {12u, 24u, 24u}) {
    auto phrase = generate_mnemonic(words);
    ASSERT_TRUE(phrase);
    seen.insert(*phrase);
    EXPECT_EQ(std::count(phrase->begin(), phrase->end(), ' '), static_cast<long>(words - 1));
    EXPECT_TRUE(check_mnemonic(*phrase)) << *phrase;
    auto seed = mnemonic_to_seed(*phrase, "pass-phrase");
    ASSERT_TRUE(seed);
    // The phrase goes in on standard input, and the script prints its verdict and the seed in hex
    // on one line, which is compared whole below.
    auto ref = testing::run_command(
        {"/usr/bin/python3", "-c",
         "import sys; from mnemonic import Mnemonic; m = Mnemonic('english'); p = sys.stdin.read();"
         "print(m.check(p), m.to_seed(p, 'pass-phrase').hex())"},
        *phrase);
    ASSERT_EQ(ref.exit_code, 0);
    EXPECT_EQ(ref.out, "True " + to_hex(std::string_view(reinterpret_cast<const char*>(seed->data()), 64)) + "\n");
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(generate_mnemonic(13));
}

}  // namespace
}  // namespace core::crypto
