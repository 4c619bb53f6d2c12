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
#include "core/tls/self_signed.hpp"
#include "core/tls/server_context.hpp"

namespace pellmoor::server {
namespace {

using core::Error;
using core::Result;
using core::Status;

constexpr int kApiPort = 4001;
constexpr int kOtlpPort = 4318;
constexpr int kAuditPort = 4002;
constexpr const char* kDefaultHost = "127.0.0.1";

// server.crt and server.key must always come from the same generation.
std::mutex& identity_mutex() {
  static std::mutex m;
  return m;
}

struct TlsPaths {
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

std::string trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\f\v";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, s.find_last_not_of(space) - begin + 1));
}

Result<std::string> read_whole(const fs::path& path, std::string context) {
  return core::with_context(core::files::read_file(path), std::move(context));
}

Result<std::string> read_trimmed(const fs::path& path, std::string context) {
  auto text = read_whole(path, std::move(context));
  if (!text) return text;
  return trim(*text);
}

// The data directory and its tls folder are private, 0700 from the start.
Status create_tls_dir(const fs::path& dir) {
  const std::string what = "failed to create tls directory";
  for (const fs::path& d : {dir.parent_path(), dir})
    if (auto made = core::files::create_private_dir(d); !made) return std::unexpected(made.error().context(what));
  return {};
}

std::vector<std::string> subject_alt_names(const HostLookups& lookups) {
  std::vector<std::string> names = {"localhost", "127.0.0.1"};
  for (const auto* lookup : {&lookups.local_mdns_hostname, &lookups.local_ip}) {
    auto name = *lookup ? (*lookup)() : std::nullopt;
    // A lookup that lands on a name already listed (127.0.0.1) adds nothing.
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(std::move(*name));
  }
  return names;
}

// A new key and certificate, written over server.crt and server.key.
Result<core::tls::SelfSigned> write_new_cert(const TlsPaths& paths, const HostLookups& lookups) {
  auto identity = core::tls::generate_self_signed(subject_alt_names(lookups));
  if (!identity) return identity;
  if (auto w = write_secret(paths.cert, identity->cert_pem); !w) return std::unexpected(w.error());
  if (auto w = write_secret(paths.key, identity->key_pem); !w) return std::unexpected(w.error());
  return identity;
}

Result<std::string> new_token() { return core::with_context(core::crypto::new_token(), "new token"); }

Result<fs::path> write_config(const fs::path& data_dir, const char* file_name, const core::json::OrderedJson& config,
                              std::string_view log_label) {
  fs::path path = data_dir / "tls" / file_name;
  if (auto w = write_secret(path, core::json::pretty(config)); !w) return std::unexpected(w.error());
  hub_log().info("[pellmoor] {} → {}", log_label, path.string());
  return path;
}

}  // namespace

Status write_secret(const fs::path& path, std::string_view content) {
  return core::files::write_secret_file(path, content);
}

Result<TlsConfig> TlsConfig::load_or_create(const fs::path& data_dir, const HostLookups& lookups) {
  const TlsPaths paths(data_dir);
  if (auto dir = create_tls_dir(paths.dir); !dir) return std::unexpected(dir.error());
  std::lock_guard lock(identity_mutex());

  TlsConfig config;
  if (file_exists(paths.cert) && file_exists(paths.key) && file_exists(paths.token)) {
    auto cert = read_whole(paths.cert, "read cert");
    if (!cert) return std::unexpected(cert.error());
    auto key = read_whole(paths.key, "read key");
    if (!key) return std::unexpected(key.error());
    auto token = read_trimmed(paths.token, "read token");
    if (!token) return std::unexpected(token.error());
    config.cert_pem = std::move(*cert);
    config.key_pem = std::move(*key);
    config.token = std::move(*token);
  } else {
    // Any one missing replaces all three, so the files never mix generations.
    auto identity = write_new_cert(paths, lookups);
    if (!identity) return std::unexpected(identity.error());
    auto token = new_token();
    if (!token) return std::unexpected(token.error());
    if (auto w = write_secret(paths.token, *token); !w) return std::unexpected(w.error());
    hub_log().info("[pellmoor] Generated TLS cert + bearer token in {}", paths.dir.string());
    config.cert_pem = std::move(identity->cert_pem);
    config.key_pem = std::move(identity->key_pem);
    config.token = std::move(*token);
  }

  if (file_exists(paths.audit_token)) {
    auto audit = read_trimmed(paths.audit_token, "read audit_token");
    if (!audit) return std::unexpected(audit.error());
    config.audit_token = std::move(*audit);
  } else {
    auto audit = new_token();
    if (!audit) return std::unexpected(audit.error());
    if (auto w = write_secret(paths.audit_token, *audit); !w) return std::unexpected(w.error());
    hub_log().info("[pellmoor] Generated audit bearer token");
    config.audit_token = std::move(*audit);
  }
  return config;
}

Result<TlsConfig> TlsConfig::rotate_cert(const fs::path& data_dir, const HostLookups& lookups) {
  const TlsPaths paths(data_dir);
  std::lock_guard lock(identity_mutex());
  auto identity = write_new_cert(paths, lookups);
  if (!identity) return std::unexpected(identity.error());
  hub_log().info("[pellmoor] Rotated TLS cert in {}", paths.dir.string());
  auto token = read_trimmed(paths.token, "read token");
  if (!token) return std::unexpected(token.error());
  auto audit = read_trimmed(paths.audit_token, "read audit_token");
  if (!audit) return std::unexpected(audit.error());
  return TlsConfig{std::move(identity->cert_pem), std::move(identity->key_pem), std::move(*token), std::move(*audit)};
}

Result<std::shared_ptr<SSL_CTX>> TlsConfig::server_tls_config() const {
  return core::tls::server_context(cert_pem, key_pem);
}

Result<fs::path> TlsConfig::write_client_config(const fs::path& data_dir, const std::optional<std::string>& host) const {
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
