/*
 * Keeps the files that identify the vault's health server: certificate, key, token and the
 * configuration clients read. The two load-or-create functions reuse what is on disk and write
 * only when it is absent or, for the token, malformed; a file that exists but cannot be read is an
 * error. The configuration is written from values passed in, so certificate and token must be
 * obtained first. The certificate call also creates the directory, so it goes before the other
 * writers.
 */
#include "vault/health_server/identity.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/crypto/random.hpp"
#include "core/crypto/sha256.hpp"
#include "core/tls/identity_files.hpp"
#include "core/tls/local_network.hpp"
#include "core/tls/self_signed.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::health_server {
namespace {

constexpr std::size_t kTokenBytes = 16;

// Follows symbolic links, so a dangling link counts as absent, as does a path that stat fails on
// for another reason.
bool entry_exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_token(std::string_view text) {
  // 16 bytes make 32 digits, in either case. The character is taken as unsigned because isxdigit
  // is undefined for negative values other than EOF.
  return text.size() == 2 * kTokenBytes &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The token as stored, when it is one.
core::Result<std::optional<std::string>> read_token(const fs::path& path) {
  auto token = core::tls::read_trimmed(path, "read token");
  if (!token) return std::unexpected(token.error());
  // A malformed token is an empty optional, not an error, so that callers can tell it from a
  // failed read.
  if (!is_token(*token)) return std::nullopt;
  return std::move(*token);
}

}  // namespace

LanLookup default_lan_lookup() { return core::tls::local_ip; }

fs::path tls_dir() {
  return core::paths::app_support_dir().value_or(".") / "com.tindleworks.lockmere" / "tls";
}

core::Result<TlsMaterial> load_or_create_cert(const fs::path& dir, const LanLookup& lan) {
  // Keys live here: the application's folder and its tls folder are the user's alone.
  for (const fs::path& d : {dir.parent_path(), dir})
    if (auto made = core::files::create_private_dir(d); !made) return std::unexpected(made.error());
  const fs::path cert = dir / "server.crt", key = dir / "server.key";
  // Both must exist, because a key fits only the certificate made with it; when one is missing, a
  // new pair is made.
  if (entry_exists(cert) && entry_exists(key)) {
    auto cert_pem = core::files::read_file(cert);
    // A read failure is returned instead of leading to a new pair, so a passing fault does not
    // replace an identity that clients have pinned.
    if (!cert_pem) return std::unexpected(cert_pem.error());
    auto key_pem = core::files::read_file(key);
    if (!key_pem) return std::unexpected(key_pem.error());
    return TlsMaterial{std::move(*cert_pem), std::move(*key_pem)};
  }
  std::vector<std::string> names = {"localhost", "127.0.0.1"};
  // The address is fixed when the pair is made: a later change of network leaves an existing
  // certificate as it is. An empty lookup function, or one that finds nothing, leaves the two
  // loopback names.
  if (auto ip = lan ? lan() : std::nullopt) names.push_back(*ip);
  auto made = core::tls::generate_self_signed(names);
  if (!made) return std::unexpected(made.error().context("certificate generator"));
  if (auto w = core::files::write_secret_file(cert, made->cert_pem); !w) return std::unexpected(w.error());
  if (auto w = core::files::write_secret_file(key, made->key_pem); !w) return std::unexpected(w.error());
  mcp::log_line("[lockmere/health] Generated TLS cert in " + dir.string());
  return TlsMaterial{std::move(made->cert_pem), std::move(made->key_pem)};
}

core::Result<std::string> load_or_create_token(const fs::path& dir) {
  const fs::path path = dir / "token";
  if (entry_exists(path)) {
    auto kept = read_token(path);
    if (!kept) return std::unexpected(kept.error());
    // A file without a valid token falls through and is overwritten below.
    if (*kept) return std::move(**kept);
  }
  auto bytes = core::crypto::random_bytes(kTokenBytes);
  if (!bytes) return std::unexpected(bytes.error());
  std::string token = core::crypto::to_hex(*bytes);
  if (auto w = core::files::write_secret_file(path, token); !w) return std::unexpected(w.error());
  mcp::log_line("[lockmere/health] Generated new bearer token");
  return token;
}

core::Status write_client_config(const fs::path& dir, std::string_view cert_pem, std::string_view token,
                                 const LanLookup& lan) {
  // The port is the constant kHealthPort, not the one a listener was started with.
  const core::json::OrderedJson config = {
      {"schema_version", 1},
      {"app", "Lockmere"},
      // The LAN address although the server listens on loopback only: the hub
      // reaches the vault by the name its certificate carries.
      {"host", (lan ? lan() : std::nullopt).value_or("127.0.0.1")},
      {"ports", {{"health", kHealthPort}}},
      {"cert_pem", cert_pem},
      {"token", token},
      {"note", "Lockmere vault \xE2\x80\x94 cert-pinned HTTPS health server on port 5004."},
  };
  return core::files::write_secret_file(dir / "client_config.json", core::json::pretty(config));
}

// The private key is neither read nor returned. The token passes the same check as at start, but a
// malformed one is left on disk.
std::optional<Identity> get_identity(const fs::path& dir) {
  auto cert = core::files::read_file(dir / "server.crt");
  if (!cert) return std::nullopt;
  auto token = read_token(dir / "token");
  if (!token || !*token) return std::nullopt;
  return Identity{std::move(*cert), std::move(**token)};
}

}  // namespace lockmere::health_server
