#pragma once
// What sets one sidecar app apart from the other: the knowledge app runs
// thinkrel-server, the memory app neurovel-server, with their own places,
// names, defaults and messages. Every module of the kit takes its
// differences from here rather than testing which app it is.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  // hub link and api client: the time limit of each request, so that a
  // peer that accepts and never answers cannot hold a command for ever.
  std::chrono::milliseconds hub_timeout{5000};       // Neurovel's hub test: 3 s
  // Whether the hub's health test needs a token stored or detected beside
  // the host: Thinkrel's does, Neurovel's sends none and asks for none.
  bool hub_test_needs_token = true;
  std::chrono::milliseconds health_timeout{5000};    // get_health
  std::chrono::milliseconds read_timeout{30000};     // lists, documents, search
  std::chrono::milliseconds upload_timeout{120000};  // each file of upload_files
  std::chrono::milliseconds import_timeout{std::chrono::minutes(15)};  // import_git, scan_inbox

  // sidecar: the server's environment, its echoed output and its restarts.
  // What each variable of the server's environment holds; every variable is
  // set at every start, as an empty text when its value is missing.
  enum class ServerValue {
    utf8,                // "utf-8"
    port,                // config::get_port, in decimal
    cert_file,           // tls::get_cert_path
    key_file,            // server.key in the TLS directory
    token,               // tls::get_token
    no_browser,          // "1"
    client_config_path,  // tls::get_client_config_path
    hub_host,            // the hub link: configured, else detected, else empty
    hub_cert_path,
    hub_token,
    hf_endpoint,  // config::get_hf_endpoint, else default_hf_endpoint
    postgres,     // "postgres"
    database_url,  // the app's own database address (its start context)
    fastembed,     // "fastembed"
    data_dir,      // config::get_data_dir
    graphwick_host,
    graphwick_cert_path,
    graphwick_token,
  };
  std::vector<std::pair<std::string, ServerValue>> server_environment;  // in order
  std::string default_hf_endpoint;  // Neurovel: the public model hub
  // Echo of the server's output on the app's standard error. Thinkrel: both
  // streams, each line as received after "[thinkrel-server] ", a line that
  // is not UTF-8 dropped. Neurovel: standard error only, after "[neurovel] ",
  // invalid sequences as U+FFFD, a line break after each line.
  std::string echo_prefix;
  bool echo_stdout = true;
  bool echo_replaces_invalid = false;
  bool echo_adds_line_break = false;
  // Lines of the supervision, each after "[<app>] ".
  bool announce_start = true;       // "server sidecar started"
  bool report_termination = false;  // "server process terminated (exit code: <code>)", stop or not
  std::string restart_scheduled;    // "server exited, scheduling restart in", "scheduling auto-restart in"
  // Neurovel's own start ends every process whose command line names its
  // server (`pkill -f neurovel-server`) first; its automatic restarts do not.
  bool kill_strays_before_start = false;
  // settings: save_config's directory argument, and its order. Thinkrel
  // rewrites client_config.json and registers the bridge only for a given
  // port, before the directory is stored; Neurovel (whose port is required)
  // stores the directory first.
  std::string dir_argument;  // "serverDir", "dataDir"
  bool dir_before_registration = false;
};

const Profile& thinkrel_profile();
const Profile& neurovel_profile();

}  // namespace sidecar_kit
