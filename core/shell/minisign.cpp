/*
 * Parses public keys and checks signatures with libsodium, all in memory. A key comes from
 * parse_public_key, directly or by way of public_key_from_base64, and is then passed to verify
 * with the signature text and the data. verify settles layout, algorithm and key id before it
 * checks either signature, and returns the comment only when both hold.
 */
#include "core/shell/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/base64.hpp"

namespace core::shell::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// newline adds no empty line, but blank lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Status sodium_ready() {
  // sodium_init answers 1 when the library is already set up, so only a negative result is a
  // failure and verify can call this every time.
  if (::sodium_init() < 0) return fail("libsodium cannot be initialised");
  return {};
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  std::erase_if(lines, [](std::string_view l) { return l.empty(); });
  if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return fail("invalid minisign public key: expected a comment line and a key line");
  auto raw = base64::decode(lines[0]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the copies below rely on this size
  // check.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("invalid minisign public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<PublicKey> public_key_from_base64(std::string_view b64) {
  auto text = base64::decode(b64);
  if (!text) return fail("invalid minisign public key: not Base64");
  return parse_public_key(*text);
}

Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data) {
  if (auto ready = sodium_ready(); !ready) return std::unexpected(ready.error());
  auto lines = lines_of(signature_file);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("invalid signature file");
  auto sig = base64::decode(lines[1]);
  auto global = base64::decode(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and a 64-byte signature, which therefore starts at
  // offset 10.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail("invalid signature file");
  const std::string_view algorithm(sig->data(), 2);
  if (algorithm != "ED" && algorithm != "Ed") return fail("unsupported signature algorithm");
  // The id only tells a wrong key from a bad signature; it proves nothing by itself.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), reinterpret_cast<const std::uint8_t*>(sig->data() + 2)))
    return fail("the signature was made with another key");
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_size = data.size();
  // Declared outside the branch because message may point into it until the signature check is
  // done.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  if (algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), message, message_size, nullptr, 0);
    message = hash.data();
    message_size = hash.size();
  }
  if (crypto_sign_verify_detached(signature, message, message_size, key.key.data()) != 0)
    return fail("signature verification failed");

  // The trusted comment is bound to the signature by the global signature.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the bare 64-byte signature followed by the comment without its prefix:
  // "trusted comment: v1" gives 64 + 2 = 66 bytes.
  std::string global_message(sig->data() + 10, crypto_sign_BYTES);
  global_message.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return fail("trusted comment verification failed");
  return std::string(comment);
}

}  // namespace core::shell::minisign
