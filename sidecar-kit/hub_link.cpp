#include "sidecar-kit/hub_link.hpp"

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/base/token_preview.hpp"
#include "core/base/utf8.hpp"
#include "core/net/percent.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/json_answer.hpp"
#include "sidecar-kit/os_text.hpp"

namespace sidecar_kit::hub_link {
namespace {

namespace fs = std::filesystem;
using core::json::OrderedJson;

struct Link {
  std::string host;
  std::string token;
  std::optional<std::string> cert_pem;
};

core::Result<Link> resolve(const Profile& profile) {
  if (auto host = config::get_pellmoor_host(profile)) {
    std::optional<std::string> pem;
    if (auto path = config::get_pellmoor_cert_path(profile)) {
      auto text = read_whole_file(*path);
      if (!text) return core::fail("cannot read Pellmoor certificate at " + *path + ": " + text.error().root_message());
      pem = std::move(*text);
    }
    auto token = config::get_pellmoor_token(profile);
    if (!token) return core::fail(config::kNotConfigured);
    return Link{std::move(*host), std::move(*token), std::move(pem)};
  }
  auto detected = config::auto_detect_pellmoor(profile);
  if (!detected || detected->host.empty() || detected->token.empty()) return core::fail(config::kNotConfigured);
  return Link{std::move(detected->host), std::move(detected->token), std::move(detected->cert_pem)};
}

// "~/.local/share/pellmoor/tls/": where the hub keeps its client configuration.
std::string hub_tls_dir_text() {
  fs::path dir = core::paths::app_support_dir().value_or(fs::path()) / "pellmoor" / "tls";
  std::string text = core::utf8_lossy(dir.string());
  if (auto home = core::paths::home_dir()) {
    const std::string prefix = core::utf8_lossy(home->string());
    if (text.starts_with(prefix + "/")) text = "~" + text.substr(prefix.size());
  }
  return text + "/";
}

}  // namespace

core::Result<ResolvedLink> pellmoor_client(const Profile& profile) {
  auto link = resolve(profile);
  if (!link) return std::unexpected(std::move(link.error()));
  auto trust = link->cert_pem ? core::net::Trust::pinned(std::move(*link->cert_pem)) : core::net::Trust::system_roots();
  auto client = core::net::HttpClient::create(std::move(trust));
  if (!client) return core::fail("unusable Pellmoor certificate: " + client.error().message());
  return ResolvedLink{std::move(link->host), std::move(link->token), std::move(*client)};
}

std::string hub_url(const ResolvedLink& link, std::string_view path_and_query) {
  return "https://" + link.host + ":" + std::to_string(kEventsPort) + std::string(path_and_query);
}

std::string token_preview(std::string_view token) { return core::token_preview(token, 32); }

OrderedJson link_info(const Profile& profile) {
  OrderedJson info;
  if (auto host = config::get_pellmoor_host(profile)) {
    auto cert = config::get_pellmoor_cert_path(profile);
    auto token = config::get_pellmoor_token(profile);
    info["auto_detected"] = false;
    info["cert_path"] = cert ? OrderedJson(*cert) : OrderedJson(nullptr);
    info["configured"] = true;
    info["host"] = *host;
    info["token_preview"] = token ? OrderedJson(token_preview(*token)) : OrderedJson(nullptr);
  } else if (auto detected = config::auto_detect_pellmoor(profile)) {
    info["auto_detected"] = true;
    info["cert_path"] = nullptr;
    info["configured"] = true;
    info["host"] = detected->host;
    info["token_preview"] = token_preview(detected->token);
  } else {
    info["auto_detected"] = false;
    info["cert_path"] = nullptr;
    info["configured"] = false;
    info["host"] = nullptr;
    info["token_preview"] = nullptr;
  }
  return info;
}

bool check_pellmoor_health(const Profile& profile) {
  auto link = pellmoor_client(profile);
  if (!link) return false;
  core::net::HttpRequest request;
  request.url = hub_url(*link, "/health");
  request.timeout = profile.hub_timeout;
  auto answer = link->client.send(request);
  return answer && answer->ok();
}

core::Result<OrderedJson> get_hub_recent_events(const Profile& profile, std::optional<std::uint32_t> limit) {
  auto link = pellmoor_client(profile);
  if (!link) return std::unexpected(std::move(link.error()));
  const std::string query =
      core::net::form_encode({{"source_app", profile.display_name}, {"limit", std::to_string(limit.value_or(10))}});
  core::net::HttpRequest request;
  request.url = hub_url(*link, "/events/recent?" + query);
  request.bearer(link->token);
  request.timeout = profile.hub_timeout;
  // Event lists carry a few hundred events of up to 2 MiB each.
  request.max_reply_bytes = std::size_t{64} << 20;
  return json_answer(link->client, request);
}

core::Status save_pellmoor_config(const Profile& profile, const Restart& restart, const std::string& host,
                                  const std::string& cert_path, const std::string& token) {
  if (auto saved = config::save_pellmoor(profile, host, cert_path, token); !saved) return saved;
  return restart();
}

core::Status clear_pellmoor_config(const Profile& profile, const Restart& restart) {
  auto value = config::load_config_file(profile);
  if (value.is_object())
    for (const char* key : {"pellmoor_host", "pellmoor_cert_path", "pellmoor_token"}) value.erase(key);
  if (auto written = config::write_config(profile, value); !written) return written;
  return restart();
}

core::Result<OrderedJson> reimport_pellmoor_config(const Profile& profile, const Restart& restart) {
  auto detected = config::auto_detect_pellmoor(profile);
  if (!detected) return core::fail("client_config.json not found at " + hub_tls_dir_text());
  const fs::path path = config::pellmoor_stored_cert_path(profile);
  if (auto dir = core::files::create_dirs(path.parent_path()); !dir) return std::unexpected(std::move(dir.error()));
  if (auto written = core::files::write_secret_file(path, detected->cert_pem); !written)
    return std::unexpected(std::move(written.error()));
  const std::string path_text = core::utf8_lossy(path.string());
  if (auto saved = config::save_pellmoor(profile, detected->host, path_text, detected->token); !saved)
    return std::unexpected(std::move(saved.error()));
  if (auto restarted = restart(); !restarted) return std::unexpected(std::move(restarted.error()));
  OrderedJson answer;
  answer["host"] = detected->host;
  answer["cert_path"] = path_text;
  answer["token_preview"] = token_preview(detected->token);
  return answer;
}

}  // namespace sidecar_kit::hub_link
