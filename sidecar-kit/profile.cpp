#include "sidecar-kit/profile.hpp"

namespace sidecar_kit {

const Profile& thinkrel_profile() {
  static const Profile profile = [] {
    Profile p;
    p.app = "thinkrel";
    p.display_name = "Thinkrel";
    p.server_program = "thinkrel-server";
    p.config_dir = "Thinkrel";
    p.tls_app_dir = "com.thinkrel.app";
    p.common_name = "Thinkrel Belmorix";
    p.token_variable = "THINKREL_BEARER_TOKEN";
    p.client_config_variable = "THINKREL_CLIENT_CONFIG_PATH";
    p.default_port = 8002;
    // config
    p.dir_setting_key = "server_dir";
    p.dir_setting_variable = "THINKREL_SERVER_DIR";
    p.dir_setting_default = "Source/Thinkrel";
    p.hub_cert_in_data_dir = false;
    p.stored_hub_cert_name = "pellmoor.crt";
    // mcp_config
    p.bridge_fallback_port = 8002;
    p.bridge_retry_pause_ms = 500;
    p.bridge_whole_body_reply = true;
    return p;
  }();
  return profile;
}

const Profile& neurovel_profile() {
  static const Profile profile = [] {
    Profile p;
    p.app = "neurovel";
    p.display_name = "Neurovel";
    p.server_program = "neurovel-server";
    p.config_dir = "Neurovel";
    p.tls_app_dir = "com.neurovel.app";
    p.common_name = "Neurovel Belmorix";
    p.token_variable = "NEUROVEL_BEARER_TOKEN";
    p.client_config_variable = "NEUROVEL_CLIENT_CONFIG_PATH";
    p.default_port = 8076;
    // config
    p.dir_setting_key = "data_dir";
    p.dir_setting_variable = "";
    p.dir_setting_default = "Neurovel";
    p.hub_cert_in_data_dir = true;
    p.stored_hub_cert_name = "pellmoor-auto.crt";
    // mcp_config
    p.bridge_fallback_port = 8076;
    p.bridge_retry_pause_ms = 1000;
    p.bridge_whole_body_reply = false;
    return p;
  }();
  return profile;
}

}  // namespace sidecar_kit
