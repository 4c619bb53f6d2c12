/*
 * Makes, checks and stretches BIP-39 phrases. Each word stands for 11 bits, its index in the word
 * list, and the words together hold the entropy followed by the first bits of its SHA-256.
 * Generating packs the bits into words, checking unpacks them and compares the checksum, and both
 * wipe their working buffers at the end. The seed is derived from the phrase's text alone, without
 * the word list.
 */
#include "core/crypto/bip39.hpp"

#include <algorithm>
#include <vector>

#include "core/crypto/bip39_words.hpp"
#include "core/crypto/kdf.hpp"
#include "core/crypto/random.hpp"
#include "core/crypto/sha256.hpp"
#include "core/crypto/wipe.hpp"

namespace core::crypto {
namespace {

// Lets through 12, 15, 18, 21 and 24.
bool valid_word_count(std::size_t n) { return n >= 12 && n <= 24 && n % 3 == 0; }

// Splits at every single blank, so a leading, trailing or doubled one yields an empty word: "a  b"
// gives three. Such a word counts toward the length and is then not found in the list.
std::vector<std::string_view> split_blanks(std::string_view phrase) {
  std::vector<std::string_view> words;
  if (phrase.empty()) return words;
  std::size_t start = 0;
  while (start <= phrase.size()) {
    std::size_t end = phrase.find(' ', start);
    if (end == std::string_view::npos) end = phrase.size();
    words.push_back(phrase.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Bit `i` (most significant first) of `bytes`.
int bit_at(std::string_view bytes, std::size_t i) {
  return (static_cast<unsigned char>(bytes[i / 8]) >> (7 - i % 8)) & 1;
}

}  // namespace

Result<std::string> generate_mnemonic(std::size_t words) {
  if (!valid_word_count(words)) return fail("invalid number of words in phrase: " + std::to_string(words));
  // 12 words carry 132 bits: 128 of entropy and 4 of checksum. For 24 it is 256 and 8.
  const std::size_t entropy_bits = words * 32 / 3;
  auto entropy = random_bytes(entropy_bits / 8);
  if (!entropy) return std::unexpected(entropy.error());
  auto digest = sha256(*entropy);
  std::string bits_source = *entropy;
  // The whole digest is appended, but the loop reads only words * 11 bits and so just its first
  // few.
  bits_source.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  std::string out;
  for (std::size_t w = 0; w < words; ++w) {
    unsigned index = 0;
    for (std::size_t b = 0; b < 11; ++b) index = (index << 1) | static_cast<unsigned>(bit_at(bits_source, w * 11 + b));
    if (w) out += ' ';
    out += kBip39English[index];
  }
  wipe(*entropy);
  wipe(bits_source);
  return out;
}

Status check_mnemonic(std::string_view phrase) {
  auto words = split_blanks(phrase);
  if (!valid_word_count(words.size()))
    return fail("invalid number of words in phrase: " + std::to_string(words.size()));
  // 11 bits per word: the entropy followed by its checksum.
  std::vector<int> bits;
  bits.reserve(words.size() * 11);
  for (auto word : words) {
    // The binary search needs the word list sorted by byte value; the position found is the word's
    // index.
    auto it = std::lower_bound(kBip39English.begin(), kBip39English.end(), word);
    if (it == kBip39English.end() || *it != word) return fail("invalid word in phrase");
    auto index = static_cast<unsigned>(it - kBip39English.begin());
    for (int b = 10; b >= 0; --b) bits.push_back(static_cast<int>((index >> b) & 1));
  }
  const std::size_t entropy_bits = words.size() * 32 / 3;
  std::string entropy(entropy_bits / 8, '\0');
  for (std::size_t i = 0; i < entropy_bits; ++i)
    entropy[i / 8] = static_cast<char>(static_cast<unsigned char>(entropy[i / 8]) | (bits[i] << (7 - i % 8)));
  auto digest = sha256(entropy);
  std::string digest_bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
  bool match = true;
  // One checksum bit per 32 of entropy, so 4 for 12 words.
  for (std::size_t i = 0; i < entropy_bits / 32; ++i) match &= bits[entropy_bits + i] == bit_at(digest_bytes, i);
  // Wiped before the result is looked at, so a wrong checksum clears them too.
  wipe(entropy);
  wipe(bits.data(), bits.size() * sizeof(int));
  if (!match) return fail("invalid checksum");
  return {};
}

// The phrase is taken as it stands, with no check of words or checksum; check_mnemonic() does
// that.
Result<Bip39Seed> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase) {
  Bip39Seed seed{};
  std::string salt = "mnemonic";
  salt += passphrase;
  // The salt prefix and the 2048 rounds are fixed by BIP-39; other values would give other seeds
  // for the same phrase.
  auto done = pbkdf2_hmac_sha512(phrase, salt, 2048, seed);
  wipe(salt);
  if (!done) return std::unexpected(done.error());
  return seed;
}

}  // namespace core::crypto
