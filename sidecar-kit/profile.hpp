#pragma once
// What sets one sidecar app apart from the other: the knowledge app runs
// thinkrel-server, the memory app neurovel-server, with their own places,
// names, defaults and messages. Every module of the kit takes its
// differences from here rather than testing which app it is.

#include <cstdint>
#include <string>

namespace sidecar_kit {

struct Profile {
  // Names.
  std::string app;           // "thinkrel", "neurovel": MCP entry name, log prefix "[<app>] "
  std::string display_name;  // "Thinkrel", "Neurovel"
  std::string server_program;  // "thinkrel-server", "neurovel-server", beside the executable
  // Places under core::paths::app_support_dir().
  std::string config_dir;  // "Thinkrel", "Neurovel": holds config.json
  std::string tls_app_dir;  // "com.thinkrel.app", "com.neurovel.app": holds tls/
  // Identity.
  std::string common_name;     // the certificate's subject
  std::string token_variable;  // THINKREL_BEARER_TOKEN, NEUROVEL_BEARER_TOKEN
  std::string client_config_variable;  // THINKREL_CLIENT_CONFIG_PATH, NEUROVEL_CLIENT_CONFIG_PATH
  std::uint16_t default_port = 0;  // 8002, 8076
  // Each module adds the members for its own differences below, in a block
  // of its own (tls, config, sidecar, mcp_config, hub link, api client).

  // config: the directory setting. Thinkrel's `server_dir` falls back to
  // $THINKREL_SERVER_DIR, then ~/Source/Thinkrel; Neurovel's `data_dir` has
  // no variable and falls back to ~/Neurovel.
  std::string dir_setting_key;       // "server_dir", "data_dir"
  std::string dir_setting_variable;  // "THINKREL_SERVER_DIR", "" for none
  std::string dir_setting_default;   // relative to the home directory: "Source/Thinkrel", "Neurovel"
  // Where a hub certificate taken from the hub's file is kept: Thinkrel's
  // TLS directory holds "pellmoor.crt", Neurovel's data directory "pellmoor-auto.crt".
  bool hub_cert_in_data_dir = false;
  std::string stored_hub_cert_name;  // "pellmoor.crt", "pellmoor-auto.crt"
  // mcp_config: what the bridge does differently.
  std::uint16_t bridge_fallback_port = 0;  // when client_config.json names no port: 8002, 8076
  int bridge_retry_pause_ms = 0;           // before posting again: 500, 1000
  bool bridge_whole_body_reply = false;    // a body without "data: " lines is one reply: yes, no
};

const Profile& thinkrel_profile();
const Profile& neurovel_profile();

}  // namespace sidecar_kit
