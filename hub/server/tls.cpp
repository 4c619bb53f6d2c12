/*
 * Keeps the hub's certificate, key and two bearer tokens on disk and turns them into a server
 * context and client configuration files. load_or_create and rotate_cert each fill a TlsConfig
 * while holding one process-wide mutex; the other methods work from the strings in that object and
 * don't read the files again. A rotation therefore reaches listeners and clients only through the
 * TlsConfig it returns: the context has to be built and the client files written again from it.
 */
#include "hub/server/tls.hpp"
#include "hub/server/hub_log.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/crypto/random.hpp"
#include "core/tls/identity_files.hpp"
#include "core/tls/self_signed.hpp"
#include "core/tls/server_context.hpp"

namespace pellmoor::server {
namespace {

using core::Error;
using core::Result;
using core::Status;

// The ports the client files tell clients to dial. No listener is opened here, so a change must
// match where the hub listens.
constexpr int kApiPort = 4001;
constexpr int kOtlpPort = 4318;
constexpr int kAuditPort = 4002;
constexpr const char* kDefaultHost = "127.0.0.1";

// server.crt and server.key must always come from the same generation.
std::mutex& identity_mutex() {
  // Made on first use, which the language does once even when several threads arrive together.
  // Load and rotation hold it from first read to last write.
  static std::mutex m;
  return m;
}

struct TlsPaths {
  // `dir` stays first: members are initialised in declaration order, and the other four are built
  // from it.
  fs::path dir, cert, key, token, audit_token;
  explicit TlsPaths(const fs::path& data_dir)
      : dir(data_dir / "tls"),
        cert(dir / "server.crt"),
        key(dir / "server.key"),
        token(dir / "token"),
        audit_token(dir / "audit_token") {}
};

// Exists when its metadata can be read, following symbolic links.
bool file_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The names of every certificate the hub makes, at its first start and at
// each rotation alike.
std::vector<std::string> subject_alt_names(const fs::path& data_dir, const HostLookups& lookups) {
  std::vector<std::string> names = {"localhost", "127.0.0.1"};
  // A name already listed (a lookup or host that is 127.0.0.1) adds nothing.
  auto add = [&names](std::optional<std::string> name) {
    if (name && !name->empty() && std::find(names.begin(), names.end(), *name) == names.end())
      names.push_back(std::move(*name));
  };
  // A lookup left unset counts as no name; calling an empty std::function would throw.
  for (const auto* lookup : {&lookups.local_mdns_hostname, &lookups.local_ip}) add(*lookup ? (*lookup)() : std::nullopt);
  add(read_advertised_host(data_dir));
  return names;
}

// A new key and certificate, written over server.crt and server.key.
Result<core::tls::SelfSigned> write_new_cert(const fs::path& data_dir, const TlsPaths& paths,
                                             const HostLookups& lookups) {
  // Both halves are made in memory first, so a failed generation leaves the files on disk
  // untouched.
  auto identity = core::tls::generate_self_signed(subject_alt_names(data_dir, lookups));
  if (!identity) return identity;
  if (auto w = write_secret(paths.cert, identity->cert_pem); !w) return std::unexpected(w.error());
  if (auto w = write_secret(paths.key, identity->key_pem); !w) return std::unexpected(w.error());
  return identity;
}

Result<std::string> new_token() { return core::with_context(core::crypto::new_token(), "new token"); }

Result<fs::path> write_config(const fs::path& data_dir, const char* file_name, const core::json::OrderedJson& config,
                              std::string_view log_label) {
  fs::path path = data_dir / "tls" / file_name;
  // Goes through write_secret because the JSON carries a bearer token.
  if (auto w = write_secret(path, core::json::pretty(config)); !w) return std::unexpected(w.error());
  hub_log().info("[pellmoor] {} → {}", log_label, path.string());
  return path;
}

}  // namespace

// An unreadable file, invalid JSON and a value of the wrong type come back as none, not as an
// error, so a damaged settings.json doesn't keep a certificate from being made. An empty string is
// returned as it stands; subject_alt_names drops it.
std::optional<std::string> read_advertised_host(const fs::path& data_dir) {
  auto text = core::files::read_file(data_dir / "settings.json");
  if (!text) return std::nullopt;
  auto json = core::json::try_parse(*text);
  if (!json || !json->is_object()) return std::nullopt;
  auto it = json->find("advertised_host");
  if (it == json->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Status write_secret(const fs::path& path, std::string_view content) {
  return core::files::write_secret_file(path, content);
}

Result<TlsConfig> TlsConfig::load_or_create(const fs::path& data_dir, const HostLookups& lookups) {
  const TlsPaths paths(data_dir);
  std::lock_guard lock(identity_mutex());
  auto identity = core::tls::load_or_create_identity(paths.dir, [&] { return subject_alt_names(data_dir, lookups); });
  if (!identity) return std::unexpected(identity.error());
  if (identity->created)
    hub_log().info("[pellmoor] Generated TLS cert + bearer token in {}", paths.dir.string());
  TlsConfig config;
  config.cert_pem = std::move(identity->cert_pem);
  config.key_pem = std::move(identity->key_pem);
  config.token = std::move(identity->token);

  // Handled apart from the other three files, so a directory that lacks just this token gains one
  // while its certificate and API token stay valid for existing clients.
  if (file_exists(paths.audit_token)) {
    auto audit = core::tls::read_trimmed(paths.audit_token, "read audit_token");
    // A token file that is there but can't be read fails the load; replacing it would lock out
    // clients holding the old token.
    if (!audit) return std::unexpected(audit.error());
    config.audit_token = std::move(*audit);
  } else {
    auto audit = new_token();
    if (!audit) return std::unexpected(audit.error());
    // Stored before it is used: a token that was never saved would be a different one at the next
    // launch.
    if (auto w = write_secret(paths.audit_token, *audit); !w) return std::unexpected(w.error());
    hub_log().info("[pellmoor] Generated audit bearer token");
    config.audit_token = std::move(*audit);
  }
  return config;
}

Result<TlsConfig> TlsConfig::rotate_cert(const fs::path& data_dir, const HostLookups& lookups) {
  const TlsPaths paths(data_dir);
  std::lock_guard lock(identity_mutex());
  auto identity = write_new_cert(data_dir, paths, lookups);
  if (!identity) return std::unexpected(identity.error());
  hub_log().info("[pellmoor] Rotated TLS cert in {}", paths.dir.string());
  // Both token files must exist by now, from an earlier load_or_create; a missing one is an error
  // here, not made anew.
  auto token = core::tls::read_trimmed(paths.token, "read token");
  if (!token) return std::unexpected(token.error());
  auto audit = core::tls::read_trimmed(paths.audit_token, "read audit_token");
  if (!audit) return std::unexpected(audit.error());
  // Filled by position, and the four members are strings, so a swapped pair would still compile.
  // Keep the order of the declaration.
  return TlsConfig{std::move(identity->cert_pem), std::move(identity->key_pem), std::move(*token), std::move(*audit)};
}

Result<std::shared_ptr<SSL_CTX>> TlsConfig::server_tls_config() const {
  return core::tls::server_context(cert_pem, key_pem);
}

Result<fs::path> TlsConfig::write_client_config(const fs::path& data_dir, const std::optional<std::string>& host) const {
  // The private key stays out: a client needs just the certificate to pin. An absent host becomes
  // the default, while an empty string is kept as given.
  core::json::OrderedJson config = {
      {"schema_version", 1},
      {"app", "Pellmoor"},
      {"host", host.value_or(kDefaultHost)},
      {"ports", {{"api", kApiPort}, {"otlp", kOtlpPort}}},
      {"cert_pem", cert_pem},
      {"token", token},
      {"note", "Use certificate pinning. Disable hostname validation for self-signed cert."},
  };
  return write_config(data_dir, "client_config.json", config, "Client config");
}

Result<fs::path> TlsConfig::write_audit_client_config(const fs::path& data_dir,
                                                      const std::optional<std::string>& host) const {
  // Carries audit_token, which the main client file leaves out. The note spells the port as text,
  // so it has to change together with kAuditPort.
  core::json::OrderedJson config = {
      {"schema_version", 1},
      {"app", "Pellmoor-Audit"},
      {"host", host.value_or(kDefaultHost)},
      {"ports", {{"audit", kAuditPort}}},
      {"cert_pem", cert_pem},
      {"token", audit_token},
      {"note", "Audit channel — separate token from main hub. Port 4002 only. Do not share."},
  };
  return write_config(data_dir, "audit_client_config.json", config, "Audit client config");
}

}  // namespace pellmoor::server
