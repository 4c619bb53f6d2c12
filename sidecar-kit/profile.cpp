/*
 * Holds the two constant sets of values by which the apps differ. Each accessor fills its own
 * Profile on the first call and then hands out the same object, so callers may keep the reference
 * or a pointer to it for as long as the program runs. Members not assigned here keep the defaults
 * of the struct, so a changed default there reaches each profile that does not set the member.
 */
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit {

const Profile& thinkrel_profile() {
  // Initialisation of a local static runs once even when several threads make the first call;
  // being const, the profile needs no lock afterwards.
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
    // sidecar
    using V = Profile::ServerValue;
    // The names for the token and the client configuration are written out again here, not taken
    // from token_variable and client_config_variable, so a renamed variable has to change in both
    // places.
    p.server_environment = {{"PYTHONIOENCODING", V::utf8},
                            {"PORT", V::port},
                            {"TLS_CERT_FILE", V::cert_file},
                            {"TLS_KEY_FILE", V::key_file},
                            {"THINKREL_BEARER_TOKEN", V::token},
                            {"THINKREL_NO_BROWSER", V::no_browser},
                            {"THINKREL_CLIENT_CONFIG_PATH", V::client_config_path},
                            {"PELLMOOR_HOST", V::hub_host},
                            {"PELLMOOR_CERT_PATH", V::hub_cert_path},
                            {"PELLMOOR_TOKEN", V::hub_token}};
    // The echo and start switches are left at their defaults: both streams echoed, the start
    // announced, no strays ended.
    p.echo_prefix = "[thinkrel-server] ";
    p.restart_scheduled = "server exited, scheduling restart in";
    // settings
    p.dir_argument = "serverDir";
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
    // Empty means there is no variable to consult, so the setting falls back straight to the
    // default directory.
    p.dir_setting_variable = "";
    p.dir_setting_default = "Neurovel";
    p.hub_cert_in_data_dir = true;
    p.stored_hub_cert_name = "pellmoor-auto.crt";
    // hub link
    p.hub_timeout = std::chrono::seconds(3);
    p.hub_test_needs_token = false;
    // mcp_config
    p.bridge_fallback_port = 8076;
    // Reaches the bridge script in seconds, as "1.000000".
    p.bridge_retry_pause_ms = 1000;
    p.bridge_whole_body_reply = false;
    // sidecar
    using V = Profile::ServerValue;
    p.server_environment = {{"PYTHONIOENCODING", V::utf8},
                            {"HF_ENDPOINT", V::hf_endpoint},
                            {"NEUROVEL_CLIENT_CONFIG_PATH", V::client_config_path},
                            {"PORT", V::port},
                            {"DB_BACKEND", V::postgres},
                            {"DATABASE_URL", V::database_url},
                            {"EMBEDDING_BACKEND", V::fastembed},
                            {"DATA_DIR", V::data_dir},
                            {"TLS_CERT_FILE", V::cert_file},
                            {"TLS_KEY_FILE", V::key_file},
                            {"NEUROVEL_BEARER_TOKEN", V::token},
                            {"GRAPHWICK_HOST", V::graphwick_host},
                            {"GRAPHWICK_CERT_PATH", V::graphwick_cert_path},
                            {"GRAPHWICK_TOKEN", V::graphwick_token},
                            {"PELLMOOR_HOST", V::hub_host},
                            {"PELLMOOR_CERT_PATH", V::hub_cert_path},
                            {"PELLMOOR_TOKEN", V::hub_token}};
    p.default_hf_endpoint = "https://huggingface.co";
    p.echo_prefix = "[neurovel] ";
    // Only standard error is echoed; the two switches below apply to that stream's lines.
    p.echo_stdout = false;
    p.echo_replaces_invalid = true;
    p.echo_adds_line_break = true;
    p.announce_start = false;
    p.report_termination = true;
    p.restart_scheduled = "scheduling auto-restart in";
    p.kill_strays_before_start = true;
    // settings
    p.dir_argument = "dataDir";
    // Read by save_config(): the directory is stored before the bridge is registered, so it is
    // already saved if the registration fails.
    p.dir_before_registration = true;
    return p;
  }();
  return profile;
}

}  // namespace sidecar_kit
