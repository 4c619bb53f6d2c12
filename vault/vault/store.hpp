#pragma once
// The open vault file: every payload in memory with the key derived from the
// password. `vault.ks` is salt (16) || nonce (12) || AES-256-GCM ciphertext and
// tag of the compact JSON map {id: {"fields": {...}}}; every change rewrites it.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/crypto/aes_gcm.hpp"
#include "core/crypto/argon2.hpp"
#include "vault/vault/error.hpp"
#include "vault/vault/schema.hpp"

namespace lockmere {

using VaultKey = core::crypto::AesKey;

inline constexpr std::size_t kSaltLen = 16;
inline constexpr core::crypto::Argon2Params kVaultKdf{.memory_kib = 32768, .passes = 2, .lanes = 1};

// Overwrites the values of a payload copy before it is let go.
void wipe_payload(SecretPayload& payload);

// Argon2id of the password's bytes as given under the 16-byte salt.
VaultResult<VaultKey> derive_key(std::string_view password, std::string_view salt);

class VaultStore {
 public:
  // Opens the file, or creates a new empty vault under this password when it
  // does not exist. Any other failure to look at the file is an error, never
  // a reason to write a new vault over it.
  static VaultResult<VaultStore> open(const std::filesystem::path& path, std::string_view password);
  // Whether the password opens the existing file; creates nothing.
  static VaultStatus check_password(const std::filesystem::path& path, std::string_view password);

  VaultStore(VaultStore&& other) noexcept;
  VaultStore& operator=(VaultStore&& other) noexcept;
  VaultStore(const VaultStore&) = delete;
  VaultStore& operator=(const VaultStore&) = delete;
  ~VaultStore();  // wipes the key and the values

  // Encrypts the map under a fresh nonce and replaces the file atomically (0600).
  VaultStatus save();
  // Puts the payload under the id and saves; a failed save takes the change back.
  VaultStatus store_secret(const std::string& id, SecretPayload payload);
  // Removes the id's payload (if any) and saves; a failed save puts it back.
  VaultStatus remove_secret(const std::string& id);
  // A copy of the id's payload, or NotFound with the id.
  VaultResult<SecretPayload> retrieve_secret(const std::string& id) const;

  const std::map<std::string, SecretPayload>& secrets() const { return secrets_; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& salt() const { return salt_; }

 private:
  VaultStore(std::filesystem::path path, std::map<std::string, SecretPayload> secrets, const VaultKey& key,
             std::string salt);
  void wipe();

  std::filesystem::path path_;
  std::map<std::string, SecretPayload> secrets_;
  VaultKey key_{};
  std::string salt_;
};

}  // namespace lockmere
