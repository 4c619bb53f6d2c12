/*
 * Stores, reads and removes API keys through the SecretStore the caller passes in, with the
 * service id as the account. Reading folds every failure into "no key", while storing and deleting
 * report theirs, and both log only after success, naming the service and not the key.
 */
#include "dictation/keys.hpp"

#include "core/base/log.hpp"
#include "core/base/utf8.hpp"

namespace murmelle {
namespace {

const core::log::Logger& keys_log() {
  static const core::log::Logger log("murmelle_lib::keys::keyring");
  return log;
}

}  // namespace

std::optional<std::string> load_key(core::os::SecretStore& store, std::string_view service) {
  auto found = store.get(std::string(kKeyringService), std::string(service));
  // The order matters: first the call's result, then whether a secret exists, and only then its
  // bytes.
  if (!found || !*found || !core::valid_utf8(**found)) return std::nullopt;
  return std::move(**found);
}

core::Status store_key(core::os::SecretStore& store, std::string_view service, const std::string& key) {
  if (auto stored = store.set(std::string(kKeyringService), std::string(service), key); !stored) return stored;
  keys_log().info("Stored API key for: {}", service);
  return {};
}

core::Status delete_key(core::os::SecretStore& store, std::string_view service) {
  auto removed = store.remove(std::string(kKeyringService), std::string(service));
  if (!removed) return std::unexpected(removed.error());
  // The store reports a missing entry as a successful false, which becomes an error here.
  if (!*removed) return core::fail("No matching entry found in secure storage");
  keys_log().info("Deleted API key for: {}", service);
  return {};
}

}  // namespace murmelle
