/*
 * Encrypts and decrypts whole strings through OpenSSL's EVP interface, with a new context for each
 * call. Sealing draws a nonce, encrypts under it and puts it in front; opening cuts the same
 * layout apart and hands out the plaintext only once the tag has matched. Every failure comes back
 * as an error Result.
 */
#include "core/crypto/aes_gcm.hpp"

#include <openssl/evp.h>

#include <memory>

#include "core/crypto/random.hpp"

namespace core::crypto {
namespace {
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Null when OpenSSL can't allocate; both callers test for it before use.
CtxPtr new_ctx() { return CtxPtr(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }
const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
}  // namespace

// The caller must never use a nonce twice under one key, as that breaks GCM; aes_gcm_seal() draws
// a random one instead.
Result<std::string> aes_gcm_encrypt(const AesKey& key, std::string_view nonce, std::string_view plaintext) {
  // OpenSSL is given only a pointer and reads 12 bytes from it, so a shorter nonce would be read
  // past its end.
  if (nonce.size() != kGcmNonceLen) return fail("aead::Error: nonce must be 12 bytes");
  auto ctx = new_ctx();
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), u8(nonce)) != 1)
    return fail("aead::Error: cipher setup failed");
  // GCM ciphertext is as long as its plaintext, so 5 bytes of text need 21 here, the last 16 for
  // the tag.
  std::string out(plaintext.size() + kGcmTagLen, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // Empty text skips this step; the final call still produces a tag.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), o, &len, u8(plaintext), static_cast<int>(plaintext.size())) != 1)
    return fail("aead::Error: encryption failed");
  int fin = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), o + len, &fin) != 1) return fail("aead::Error: encryption failed");
  // The tag exists only after the final call, hence this order.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLen, o + plaintext.size()) != 1)
    return fail("aead::Error: tag failed");
  return out;
}

Result<std::string> aes_gcm_seal(const AesKey& key, std::string_view plaintext) {
  auto nonce = random_bytes(kGcmNonceLen);
  if (!nonce) return std::unexpected(nonce.error());
  auto body = aes_gcm_encrypt(key, *nonce, plaintext);
  if (!body) return body;
  return *nonce + *body;
}

Result<std::string> aes_gcm_open(const AesKey& key, std::string_view sealed) {
  // The least is 28 bytes, 12 of nonce and 16 of tag, which is exactly a sealed empty text.
  if (sealed.size() < kGcmNonceLen + kGcmTagLen) return fail("aead::Error: ciphertext too short");
  auto nonce = sealed.substr(0, kGcmNonceLen);
  // What lies between nonce and tag: 33 sealed bytes leave 33 - 12 - 16 = 5.
  auto body = sealed.substr(kGcmNonceLen, sealed.size() - kGcmNonceLen - kGcmTagLen);
  std::string tag(sealed.substr(sealed.size() - kGcmTagLen));
  auto ctx = new_ctx();
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), u8(nonce)) != 1)
    return fail("aead::Error: cipher setup failed");
  std::string out(body.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  if (!body.empty() && EVP_DecryptUpdate(ctx.get(), o, &len, u8(body), static_cast<int>(body.size())) != 1)
    return fail("aead::Error: decryption failed");
  // Has to be set before the final call, which compares it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLen, tag.data()) != 1)
    return fail("aead::Error: tag failed");
  int fin = 0;
  // Until this succeeds the bytes in `out` are unauthenticated, so a mismatch returns the error
  // and drops them.
  if (EVP_DecryptFinal_ex(ctx.get(), o + len, &fin) != 1) return fail("aead::Error: authentication failed");
  return out;
}

}  // namespace core::crypto
