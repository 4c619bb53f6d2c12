#include "vault/recovery/recovery.hpp"

#include <algorithm>
#include <sstream>

#include "core/crypto/bip39.hpp"
#include "core/crypto/wipe.hpp"

namespace lockmere::recovery {
namespace {

std::string normalise_blanks(std::string_view phrase) {
  std::istringstream in{std::string(phrase)};
  std::string word, out;
  while (in >> word) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Empty when `s` is UTF-8, else the decoder's description of the first fault:
// how many bytes form the invalid sequence, or that the text ends inside one.
std::string utf8_fault(std::string_view s) {
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<int>(static_cast<unsigned char>(s[k])) : -1; };
  std::size_t i = 0;
  while (i < s.size()) {
    const int b = at(i);
    const std::size_t width = b < 0x80                  ? 1
                              : (b >= 0xC2 && b <= 0xDF) ? 2
                              : (b >= 0xE0 && b <= 0xEF) ? 3
                              : (b >= 0xF0 && b <= 0xF4) ? 4
                                                         : 0;
    if (width == 1) {
      ++i;
      continue;
    }
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    int lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    std::size_t bad = width == 0 ? 1 : 0;
    for (std::size_t k = 1; bad == 0 && k < width; ++k) {
      const int c = at(i + k);
      if (c < 0) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) bad = k;
    }
    if (bad) return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " + std::to_string(i);
    i += width;
  }
  return {};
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
  if (data.size() <= core::crypto::kGcmNonceLen) return core::fail("Recovery file is corrupted or too short");
  auto key = key_from_phrase(phrase);
  if (!key) return std::unexpected(key.error());
  auto password = core::crypto::aes_gcm_open(*key, data);
  core::crypto::wipe(*key);
  if (!password) return core::fail("Incorrect recovery phrase or corrupted file");
  if (auto fault = utf8_fault(*password); !fault.empty()) {
    core::crypto::wipe(*password);
    return core::fail("Decryption produced invalid UTF-8: " + fault);
  }
  return password;
}

}  // namespace lockmere::recovery
