#include "core/os/secrets/linux/libsecret_store.hpp"

#include <libsecret/secret.h>

namespace core::os {
namespace {

// Items are found by these two attributes; the schema's name keeps them
// apart from other programs' items with the same attribute names.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.tindleworks.belmorix.Password",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &s;
}

// Without a session bus, or with none of its programs answering for the
// Secret Service, no call can succeed: say so rather than pass on D-Bus's
// words alone.
bool no_secret_service(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_NO_SERVER:
      return true;
    default:
      return false;
  }
}

// The service's own text says why (no bus, a locked keyring, a refusal).
std::unexpected<Error> keyring_error(const std::string& what, GError* error) {
  std::string why = error ? error->message : "unknown error";
  if (error && no_secret_service(error)) why = "no Secret Service is running on the session bus (" + why + ")";
  if (error) g_error_free(error);
  return fail(what, Error(why));
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    // Binary values, so a password is kept whole whatever bytes it holds.
    SecretValue* found = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                            "account", account.c_str(), nullptr);
    if (error) return keyring_error("keyring: reading the password of " + account + " at " + service, error);
    if (!found) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(found, &length);
    std::string secret(bytes, length);
    secret_value_unref(found);
    return secret;
  }

  Status set(const std::string& service, const std::string& account, const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = service + " (" + account + ")";
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const bool stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                          nullptr, &error, "service", service.c_str(), "account",
                                                          account.c_str(), nullptr);
    secret_value_unref(value);
    if (stored) return {};
    return keyring_error("keyring: storing the password of " + account + " at " + service, error);
  }

  Result<bool> remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    const bool removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                    account.c_str(), nullptr);
    if (error) return keyring_error("keyring: removing the password of " + account + " at " + service, error);
    return removed;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_libsecret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace core::os
