/*
 * Keeps the decrypted secrets in memory and writes the whole map back, sealed, on each change.
 * Opening derives the key from the password and the file's salt, decrypts and parses; saving runs
 * the other way with the key and salt kept since then. The changing methods edit the map first,
 * then save, and undo the edit if the save fails. Key copies are wiped as soon as their next
 * holder has its own.
 */
#include "vault/vault/store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/base/files.hpp"
#include "core/base/json_reader.hpp"
#include "core/crypto/random.hpp"
#include "core/crypto/wipe.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// 16 + 12 = 28 bytes, the least a file needs for its salt and nonce to be read.
constexpr std::size_t kHeaderLen = kSaltLen + core::crypto::kGcmNonceLen;

// One malformed entry fails the whole map, so a vault never opens with some of its secrets
// silently absent.
VaultResult<std::map<std::string, SecretPayload>> parse_map(std::string_view plaintext) {
  auto node = core::json::parse_strict(plaintext);
  if (!node) return vault_fail(VaultError::serialization(node.error().message()));
  Json map = core::json::to_json(*node);
  if (!map.is_object()) return vault_fail(VaultError::serialization("invalid type: expected a map of secrets"));
  std::map<std::string, SecretPayload> secrets;
  for (auto& [id, value] : map.items()) {
    auto payload = payload_from_json(value);
    if (!payload) return vault_fail(VaultError::serialization(payload.error().message()));
    secrets.emplace(id, std::move(*payload));
  }
  return secrets;
}

// Has no destructor that wipes, so whoever receives one must wipe the key, and the values too
// unless they are moved into a store.
struct Opened {
  std::map<std::string, SecretPayload> secrets;
  VaultKey key;
  std::string salt;
};

// Reads and decrypts an existing file.
VaultResult<Opened> load(const fs::path& path, std::string_view password) {
  auto bytes = core::files::read_file(path);
  if (!bytes) return vault_fail(VaultError::io(bytes.error()));
  if (bytes->size() < kHeaderLen) return vault_fail(VaultError::encryption("Vault file is corrupt (too small)"));
  std::string salt = bytes->substr(0, kSaltLen);
  auto key = derive_key(password, salt);
  if (!key) return std::unexpected(key.error());
  // Only the salt is cut off; the nonce, ciphertext and tag go in together.
  auto plaintext = core::crypto::aes_gcm_open(*key, std::string_view(*bytes).substr(kSaltLen));
  // A wrong password yields a wrong key, and the tag check fails just as it does for damaged
  // bytes, so the two cannot be told apart.
  if (!plaintext) {
    core::crypto::wipe(*key);
    return vault_fail(VaultError::encryption("Wrong password or corrupt vault"));
  }
  auto secrets = parse_map(*plaintext);
  // Wiped before the parse result is looked at, so that both outcomes clear it.
  core::crypto::wipe(*plaintext);
  if (!secrets) {
    core::crypto::wipe(*key);
    return std::unexpected(secrets.error());
  }
  Opened opened{std::move(*secrets), *key, std::move(salt)};
  core::crypto::wipe(*key);
  return opened;
}

// ENOENT means "no vault yet"; none means it exists; anything else is an error.
std::optional<int> stat_error(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return std::nullopt;
  return errno;
}

}  // namespace

void wipe_payload(SecretPayload& payload) {
  for (auto& [name, value] : payload.fields) core::crypto::wipe(value);
}

// The same password and salt must give the same key on every open, so changing kVaultKdf would
// lock out existing files.
VaultResult<VaultKey> derive_key(std::string_view password, std::string_view salt) {
  VaultKey key{};
  if (auto done = core::crypto::argon2id(password, salt, kVaultKdf, key); !done)
    return vault_fail(VaultError::key_derivation(done.error().message()));
  return key;
}

VaultStore::VaultStore(fs::path path, std::map<std::string, SecretPayload> secrets, const VaultKey& key,
                       std::string salt)
    : path_(std::move(path)), secrets_(std::move(secrets)), key_(key), salt_(std::move(salt)) {}

VaultStore::VaultStore(VaultStore&& other) noexcept
    : path_(std::move(other.path_)), secrets_(std::move(other.secrets_)), key_(other.key_),
      salt_(std::move(other.salt_)) {
  // The key is copied, not moved out, so the source's copy has to be wiped here.
  core::crypto::wipe(other.key_);
}

VaultStore& VaultStore::operator=(VaultStore&& other) noexcept {
  if (this != &other) {
    // The old key and values are wiped before they are overwritten; without the self check this
    // would destroy the store's own contents.
    wipe();
    path_ = std::move(other.path_);
    secrets_ = std::move(other.secrets_);
    key_ = other.key_;
    salt_ = std::move(other.salt_);
    core::crypto::wipe(other.key_);
  }
  return *this;
}

VaultStore::~VaultStore() { wipe(); }

void VaultStore::wipe() {
  core::crypto::wipe(key_);
  // Values are overwritten before clear() frees their memory.
  for (auto& [id, payload] : secrets_) wipe_payload(payload);
  secrets_.clear();
}

VaultResult<VaultStore> VaultStore::open(const fs::path& path, std::string_view password) {
  if (auto err = stat_error(path)) {
    // Only a file that does not exist leads to a new vault; a permission error, for example, stops
    // here.
    if (*err != ENOENT) return vault_fail(VaultError::io(core::Error(std::strerror(*err))));
    auto salt = core::crypto::random_bytes(kSaltLen);
    if (!salt) return vault_fail(VaultError::encryption(salt.error().message()));
    auto key = derive_key(password, *salt);
    if (!key) return std::unexpected(key.error());
    VaultStore store(path, {}, *key, std::move(*salt));
    core::crypto::wipe(*key);
    // Saved at once, so the file and its salt exist before the caller gets the store. If this
    // fails, the store's destructor wipes the key.
    if (auto saved = store.save(); !saved) return std::unexpected(saved.error());
    return store;
  }
  auto opened = load(path, password);
  if (!opened) return std::unexpected(opened.error());
  VaultStore store(path, std::move(opened->secrets), opened->key, std::move(opened->salt));
  core::crypto::wipe(opened->key);
  return store;
}

// Runs the full load, since only decryption proves the password, then wipes everything it brought
// into memory.
VaultStatus VaultStore::check_password(const fs::path& path, std::string_view password) {
  auto opened = load(path, password);
  if (!opened) return std::unexpected(opened.error());
  core::crypto::wipe(opened->key);
  for (auto& [id, payload] : opened->secrets) wipe_payload(payload);
  return {};
}

VaultStatus VaultStore::save() {
  Json map = Json::object();
  for (const auto& [id, payload] : secrets_) map[id] = core::json::Json(to_json(payload));
  std::string plaintext = core::json::compact(map);
  // The JSON map holds its own copies of the values; get_ref reaches them in place, where a get
  // would wipe a mere copy. The text must be made first.
  for (auto& [id, entry] : map.items())
    for (auto& [name, value] : entry["fields"].items()) core::crypto::wipe(value.get_ref<std::string&>());
  auto sealed = core::crypto::aes_gcm_seal(key_, plaintext);
  core::crypto::wipe(plaintext);
  if (!sealed) return vault_fail(VaultError::encryption("Encryption failed: Error"));
  // The salt goes in front unencrypted, because the next open needs it to derive the key.
  if (auto written = core::files::write_secret_file(path_, salt_ + *sealed); !written)
    return vault_fail(VaultError::io(written.error()));
  return {};
}

VaultStatus VaultStore::store_secret(const std::string& id, SecretPayload payload) {
  std::optional<SecretPayload> previous;
  if (auto it = secrets_.find(id); it != secrets_.end()) previous = std::move(it->second);
  secrets_[id] = std::move(payload);
  auto saved = save();
  if (!saved) {
    // The rejected value is wiped before the old payload returns to its place; an id that was new
    // is erased instead.
    wipe_payload(secrets_[id]);
    if (previous) secrets_[id] = std::move(*previous);
    else secrets_.erase(id);
  }
  return saved;
}

VaultStatus VaultStore::remove_secret(const std::string& id) {
  // Takes the entry out without copying it, so a failed save can put the same node back. An
  // unknown id gives an empty node, and the file is still saved.
  auto node = secrets_.extract(id);
  auto saved = save();
  if (!saved && node) secrets_.insert(std::move(node));
  else if (node) wipe_payload(node.mapped());
  return saved;
}

// The store's own wiping does not reach the returned copy; its holder can clear it with
// wipe_payload.
VaultResult<SecretPayload> VaultStore::retrieve_secret(const std::string& id) const {
  auto it = secrets_.find(id);
  if (it == secrets_.end()) return vault_fail(VaultError::not_found(id));
  return it->second;
}

}  // namespace lockmere
