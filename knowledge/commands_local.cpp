// The five commands that answer at once on the main thread: they only read
// config.json, the TLS directory and the hub's client configuration, and
// never fail. Members are written in sorted order.

#include "core/hub/client_config.hpp"
#include "knowledge/command_answer.hpp"
#include "knowledge/commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/hub_link.hpp"
#include "sidecar-kit/tls.hpp"

namespace thinkrel {
namespace {

namespace config = sidecar_kit::config;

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
      // Where the hub writes its client configuration, as the hub panel's hint
      // names it: in this home's data directory, "~" for the home.
      {"get_hub_config_path", RunOn::main_thread,
       [](const Args&) -> CommandResult { return OrderedJson(core::hub::client_config_text()); }},
      // A stored host wins over the hub's own file.
      {"get_pellmoor_config", RunOn::main_thread,
       [&profile](const Args&) -> CommandResult { return sidecar_kit::hub_link::link_info(profile); }},
  };
}

}  // namespace thinkrel
