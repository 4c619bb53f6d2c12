// The four commands that answer at once on the main thread: they only read
// config.json, the TLS directory and the hub's client configuration, and
// never fail. Members are written in sorted order.

#include <optional>
#include <string>

#include "knowledge/command_answer.hpp"
#include "knowledge/commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/hub_link.hpp"
#include "sidecar-kit/tls.hpp"

namespace thinkrel {
namespace {

namespace config = sidecar_kit::config;

OrderedJson text_or_null(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson get_config(const Profile& profile) {
  OrderedJson answer;
  answer["port"] = config::get_port(profile);
  answer["server_dir"] = config::get_server_dir(profile);
  return answer;
}

OrderedJson get_server_info(const Profile& profile) {
  OrderedJson info;
  info["client_config_path"] = sidecar_kit::tls::get_client_config_path(profile);
  info["port"] = config::get_port(profile);
  info["server_dir"] = config::get_server_dir(profile);
  info["tls_cert_path"] = sidecar_kit::tls::get_cert_path(profile);
  info["token_preview"] = sidecar_kit::hub_link::token_preview(sidecar_kit::tls::get_token(profile));
  return info;
}

// A stored host wins over the hub's own file; neither: both flags false.
OrderedJson get_pellmoor_config(const Profile& profile) {
  OrderedJson info;
  if (auto host = config::get_pellmoor_host(profile)) {
    auto token = config::get_pellmoor_token(profile);
    info["auto_detected"] = false;
    info["cert_path"] = text_or_null(config::get_pellmoor_cert_path(profile));
    info["configured"] = true;
    info["host"] = *host;
    info["token_preview"] = token ? OrderedJson(sidecar_kit::hub_link::token_preview(*token)) : OrderedJson(nullptr);
  } else if (auto detected = config::auto_detect_pellmoor(profile)) {
    info["auto_detected"] = true;
    info["cert_path"] = nullptr;
    info["configured"] = true;
    info["host"] = detected->host;
    info["token_preview"] = sidecar_kit::hub_link::token_preview(detected->token);
  } else {
    info["auto_detected"] = false;
    info["cert_path"] = nullptr;
    info["configured"] = false;
    info["host"] = nullptr;
    info["token_preview"] = nullptr;
  }
  return info;
}

}  // namespace

std::vector<core::shell::CommandEntry> local_commands(const Profile& profile) {
  using core::shell::RunOn;
  return {
      {"get_config", RunOn::main_thread, [&profile](const Args&) -> CommandResult { return get_config(profile); }},
      {"get_server_info", RunOn::main_thread,
       [&profile](const Args&) -> CommandResult { return get_server_info(profile); }},
      {"get_client_config_path", RunOn::main_thread,
       [&profile](const Args&) -> CommandResult {
         return OrderedJson(sidecar_kit::tls::get_client_config_path(profile));
       }},
      {"get_pellmoor_config", RunOn::main_thread,
       [&profile](const Args&) -> CommandResult { return get_pellmoor_config(profile); }},
  };
}

}  // namespace thinkrel
