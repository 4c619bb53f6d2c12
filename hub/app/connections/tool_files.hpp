#pragma once
// What the commands that point agent tools at the hub share: where the hub's
// certificate is, whether a tool is installed, and how another program's JSON
// file is read and written back (core/base/json_files.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/json_files.hpp"
#include "core/base/shell_quote.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

namespace fs = std::filesystem;
using core::json::Json;

// The base of every tool's file; "Cannot find home directory" without one.
core::Result<fs::path> tool_home();

// The start-up file of the user's login shell ($SHELL, else the password
// entry's shell): ~/.zshrc for zsh, ~/.bashrc for every other shell.
fs::path shell_startup_file(const fs::path& home);

// <data dir>/tls/server.crt as text, invalid UTF-8 replaced.
std::string cert_path(const fs::path& data_dir);

// What a configure command tells a tool about the hub, resolved anew on
// every call: the advertised host, the API token and the certificate path.
struct HubLink {
  std::string host;
  std::string token;
  std::string cert;
};
HubLink hub_link(const HubState& state);

// Whether `which` finds the program (exit status 0); false when it cannot run.
bool binary_on_path(const std::string& program);

// The JSON file helpers live in core, shared with the vault's MCP client
// files; the connection commands name them from here.
using core::json_files::Holds;
using core::json_files::load_json;
using core::json_files::load_text;
using core::json_files::read_json;
using core::json_files::replace_file;
using core::json_files::write_json_safe;

// A file operation's failure as a command's error text: its own message.
std::unexpected<std::string> failed(const core::Error& error);

// "https://" + host + ":4318": the OTLP intake the tools are pointed at.
std::string otlp_endpoint(const std::string& host);

using core::shell_quote;

// An entry that runs the hub's relay: an object whose `command` text
// contains "pellmoor_relay".
bool is_relay_hook(const Json& entry);

// Whether a matcher group ({"hooks": [entries]}) holds a relay entry.
bool group_has_relay_hook(const Json& group);

// Whether any event list of Claude Code's `hooks` object holds the relay,
// as an entry of a matcher group or as an entry placed in the list itself.
// Members that are not lists are skipped.
bool has_relay_hook(const Json& hooks);

}  // namespace pellmoor::connections
