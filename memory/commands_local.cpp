// The getters that answer at once on the main thread: they read config.json,
// the TLS directory and the hub's client configuration, and never fail.
// Members are written in sorted order.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"
#include "core/hub/client_config.hpp"
#include "memory/command_answer.hpp"
#include "memory/commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/hub_link.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel {
namespace {

namespace kit_config = sidecar_kit::config;
namespace fs = std::filesystem;
using sidecar_kit::Profile;
using sidecar_kit::hub_link::token_preview;

OrderedJson text_or_null(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson get_config(const Profile& profile) {
  OrderedJson answer;
  answer["data_dir"] = kit_config::get_data_dir(profile);
  answer["port"] = kit_config::get_port(profile);
  return answer;
}

// A missing token file previews as 32 bullets, never null.
OrderedJson get_server_info(const Profile& profile) {
  OrderedJson info;
  info["client_config_path"] = sidecar_kit::tls::get_client_config_path(profile);
  info["port"] = kit_config::get_port(profile);
  info["tls_cert_path"] = sidecar_kit::tls::get_cert_path(profile);
  info["token_preview"] = token_preview(sidecar_kit::tls::get_token(profile));
  return info;
}

OrderedJson get_graphwick_config(const Profile& profile) {
  auto token = kit_config::get_graphwick_token(profile);
  OrderedJson info;
  info["cert_path"] = text_or_null(kit_config::get_graphwick_cert_path(profile));
  info["host"] = text_or_null(kit_config::get_graphwick_host(profile));
  info["token_preview"] = token ? OrderedJson(token_preview(*token)) : OrderedJson(nullptr);
  return info;
}

OrderedJson get_hf_endpoint(const Profile& profile) {
  return kit_config::get_hf_endpoint(profile).value_or(profile.default_hf_endpoint);
}

// <data dir>/backups/neurovel-<seconds>.sql; the directories are made when
// they can be, the file never. A clock before 1970 counts as 0.
OrderedJson get_default_backup_path(const Profile& profile) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  const fs::path data = kit_config::get_data_dir(profile), dir = data / "backups";
  // Both 0700 whatever the umask: a backup holds every memory.
  if (core::files::create_private_dir(data)) (void)core::files::create_private_dir(dir);
  return core::utf8_lossy((dir / ("neurovel-" + std::to_string(seconds) + ".sql")).string());
}

}  // namespace

std::vector<core::shell::CommandEntry> local_commands(const App& app) {
  using core::shell::RunOn;
  const Profile& p = app.profile;
  const auto at_once = [&p](const char* name, OrderedJson (*body)(const Profile&)) {
    return core::shell::CommandEntry{name, RunOn::main_thread,
                                     [&p, body](const Args&) -> CommandResult { return body(p); }};
  };
  return {at_once("get_config", get_config),
          at_once("get_server_info", get_server_info),
          at_once("get_client_config_path",
                  [](const Profile& profile) {
                    return OrderedJson(sidecar_kit::tls::get_client_config_path(profile));
                  }),
          at_once("get_hf_endpoint", get_hf_endpoint),
          at_once("get_default_backup_path", get_default_backup_path),
          at_once("get_pellmoor_config", sidecar_kit::hub_link::link_info),
          // Where the hub writes its client configuration, as the hub block's
          // Cert Path hint names it: in this home's data directory, "~" for the home.
          at_once("get_hub_config_path", [](const Profile&) { return OrderedJson(core::hub::client_config_text()); }),
          at_once("get_graphwick_config", get_graphwick_config)};
}

}  // namespace neurovel
