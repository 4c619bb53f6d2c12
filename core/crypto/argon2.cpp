/*
 * Passes the password, salt and cost settings to libargon2 and turns its return code into a
 * Status; the size of `out` decides the hash length.
 */
#include "core/crypto/argon2.hpp"

#include <argon2.h>

namespace core::crypto {

Status argon2id(std::string_view password, std::string_view salt, const Argon2Params& params,
                std::span<unsigned char> out) {
  // argon2id_hash_raw uses the current version, 0x13.
  int rc = argon2id_hash_raw(params.passes, params.memory_kib, params.lanes, password.data(), password.size(),
                             salt.data(), salt.size(), out.data(), out.size());
  if (rc != ARGON2_OK) return fail(argon2_error_message(rc));
  return {};
}

}  // namespace core::crypto
