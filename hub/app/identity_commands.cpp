/*
 * Reads and changes the advertised host and the credential files under tls/. A host is looked up
 * in the settings, then in client_config.json, then falls back to loopback; changing it checks the
 * text, stores the settings and then patches both client configurations. Rotating the certificate
 * writes those two files anew, while rotating the credentials only deletes. A failure comes back
 * as the error text of the result, and steps already done stay done.
 */
#include "hub/app/identity_commands.hpp"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json_reader.hpp"
#include "core/base/utf8.hpp"
#include "hub/app/settings.hpp"
#include "hub/server/server.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor::commands {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::shell::CommandResult;

fs::path tls_dir(const HubState& state) { return state.data_dir / "tls"; }

// Sets the top-level `host` of a client configuration file, keeping its
// other members and its permissions; a file that is not there is left so.
core::Result<void> set_config_host(const fs::path& path, const std::string& host) {
  // The stat comes before the read for two reasons: a missing file ends here as success, and
  // `st_mode` is needed again at the write.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  auto text = core::files::read_file(path);
  if (!text) return core::fail(text.error().root_message());
  auto node = core::json::parse_strict(*text);
  if (!node) return core::fail(node.error().message());
  Json config = core::json::to_json(*node);
  // Checked before the assignment, so a file holding an array or a bare value is reported and
  // stays unwritten.
  if (!config.is_object()) return core::fail(path.filename().string() + " does not hold a JSON object");
  config["host"] = host;
  // The mask drops the file type bits of `st_mode` and keeps the permissions: 0100600 becomes
  // 0600.
  if (auto written = core::files::write_atomic(path, core::json::pretty(config), st.st_mode & 07777); !written)
    return core::fail(written.error().root_message());
  return {};
}

// The `host` of tls/client_config.json when the file reads as JSON and it is a text.
std::optional<std::string> client_config_host(const fs::path& data_dir) {
  auto text = core::files::read_file(data_dir / "tls" / "client_config.json");
  if (!text) return std::nullopt;
  auto json = core::json::try_parse(*text);
  return json ? core::json::string_member(*json, "host") : std::nullopt;
}

}  // namespace

std::string resolve_advertised_host(const fs::path& data_dir) {
  if (auto host = load_settings(data_dir).advertised_host) return *host;
  return client_config_host(data_dir).value_or("127.0.0.1");
}

bool acceptable_host(std::string_view host) {
  // inet_pton needs a terminated string, which a string_view does not promise. Only its verdict
  // matters; the 16 bytes are room for an IPv6 address, the longer form. An address such as ::1
  // can pass only here, since the character test below refuses colons.
  const std::string text(host);
  unsigned char address[16];
  if (::inet_pton(AF_INET, text.c_str(), address) == 1 || ::inet_pton(AF_INET6, text.c_str(), address) == 1)
    return true;
  // A DNS name has at most 253 characters in text form. The empty text needs its own test because
  // all_of is true for an empty range.
  if (host.empty() || host.size() > 253) return false;
  return std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

CommandResult get_hub_info(const HubState& state) {
  // Only a preview of the token leaves the hub. The path goes through utf8_lossy because file
  // names may hold bytes that are not UTF-8, which JSON text must be.
  return core::json::OrderedJson{{"bearer_token_preview", token_preview(state.api_token)},
              {"data_dir", core::utf8_lossy(state.data_dir.native())},
              {"ports", {{"api", 4001}, {"otlp", 4318}, {"audit", 4002}}},
              {"advertised_host", resolve_advertised_host(state.data_dir)}};
}

CommandResult rotate_tls_cert(const HubState& state) {
  auto tls = server::TlsConfig::rotate_cert(state.data_dir);
  if (!tls) return std::unexpected(tls.error().message());
  const auto host = server::read_advertised_host(state.data_dir);
  // Both client files are written from the rotated `tls`; `state` still holds the identity loaded
  // at start-up.
  if (auto w = tls->write_client_config(state.data_dir, host); !w) return std::unexpected(w.error().message());
  if (auto w = tls->write_audit_client_config(state.data_dir, host); !w) return std::unexpected(w.error().message());
  // The host is read back from the file just written, so the message names what clients will find
  // there.
  return "TLS cert rotated \u2014 new SAN host: " + client_config_host(state.data_dir).value_or("unknown") +
         " \u2014 restart Pellmoor for new cert to take effect";
}

CommandResult rotate_credentials(const HubState& state) {
  // A file that is already gone is what this asks for; any other failure is
  // told, after every deletion has been tried.
  std::vector<std::string> failures;
  for (const char* name :
       {"server.crt", "server.key", "audit_token", "client_config.json", "audit_client_config.json"}) {
    const fs::path path = tls_dir(state) / name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      failures.push_back("remove " + path.string() + ": " + std::strerror(errno));
  }
  if (!failures.empty()) {
    // Two failures read as "remove A: reason; remove B: reason".
    std::string text = failures.front();
    for (std::size_t i = 1; i < failures.size(); ++i) text += "; " + failures[i];
    return std::unexpected(text);
  }
  return "Credentials removed \u2014 restart Pellmoor to regenerate.";
}

CommandResult update_advertised_host(const HubState& state, const std::string& host) {
  if (!acceptable_host(host))
    return std::unexpected(std::string(
        "the advertised host must be a host name (letters, digits, hyphens and dots) or an IP address"));
  // store_settings replaces the whole file, so the record is loaded first and the ports and
  // retention go back in with the new host.
  Settings settings = load_settings(state.data_dir);
  settings.advertised_host = host;
  if (auto written = store_settings(state.data_dir, settings); !written)
    return std::unexpected(written.error().root_message());
  // The settings are stored by now, so even if a client file fails here, resolve_advertised_host
  // already gives the new host.
  for (const char* name : {"client_config.json", "audit_client_config.json"})
    if (auto set = set_config_host(tls_dir(state) / name, host); !set) return std::unexpected(set.error().message());
  return nullptr;
}

}  // namespace pellmoor::commands
