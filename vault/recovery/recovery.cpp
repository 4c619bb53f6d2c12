/*
 * Turns a recovery phrase into an AES key and uses it to seal or open the vault password. Both
 * directions go through key_from_phrase, which tidies the blanks, checks the words and cuts the
 * key from the seed. Keys and seeds are wiped once used, before the result of the step is
 * examined.
 */
#include "vault/recovery/recovery.hpp"

#include <algorithm>
#include <sstream>

#include "core/base/utf8.hpp"
#include "core/crypto/bip39.hpp"
#include "core/crypto/wipe.hpp"

namespace lockmere::recovery {
namespace {

// Joins the words with single spaces: "  able \n baker " becomes "able baker", and a blank phrase
// becomes empty. BIP39 hashes the sentence as text, so an extra space would give another seed.
std::string normalise_blanks(std::string_view phrase) {
  std::istringstream in{std::string(phrase)};
  std::string word, out;
  while (in >> word) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace

core::Result<std::string> generate_mnemonic() { return core::crypto::generate_mnemonic(24); }

core::Result<core::crypto::AesKey> key_from_phrase(std::string_view phrase) {
  std::string words = normalise_blanks(phrase);
  if (auto valid = core::crypto::check_mnemonic(words); !valid) {
    core::crypto::wipe(words);
    return core::fail("Invalid recovery phrase: " + valid.error().message());
  }
  auto seed = core::crypto::mnemonic_to_seed(words, kSeedPassphrase);
  core::crypto::wipe(words);
  if (!seed) return std::unexpected(seed.error());
  core::crypto::AesKey key{};
  std::copy_n(seed->begin(), key.size(), key.begin());
  core::crypto::wipe(*seed);
  return key;
}

core::Result<std::string> encrypt_password(std::string_view password, std::string_view phrase) {
  auto key = key_from_phrase(phrase);
  if (!key) return std::unexpected(key.error());
  auto sealed = core::crypto::aes_gcm_seal(*key, password);
  core::crypto::wipe(*key);
  if (!sealed) return core::fail("Encryption failed: " + sealed.error().message());
  return sealed;
}

core::Result<std::string> decrypt_password(std::string_view data, std::string_view phrase) {
  // Needs at least one byte after the nonce, and is tested before the slow key derivation.
  if (data.size() <= core::crypto::kGcmNonceLen) return core::fail("Recovery file is corrupted or too short");
  auto key = key_from_phrase(phrase);
  if (!key) return std::unexpected(key.error());
  auto password = core::crypto::aes_gcm_open(*key, data);
  core::crypto::wipe(*key);
  // GCM's tag check fails alike for a wrong key and for altered data, so one message covers both.
  if (!password) return core::fail("Incorrect recovery phrase or corrupted file");
  if (auto fault = core::utf8_fault(*password); !fault.empty()) {
    core::crypto::wipe(*password);
    return core::fail("Decryption produced invalid UTF-8: " + fault);
  }
  return password;
}

}  // namespace lockmere::recovery
