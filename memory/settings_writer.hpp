#pragma once
// Connects Claude Code to Neurovel through ~/.claude/settings.json: the
// capture hook that hands each finished tool call to the memory server,
// Graphwick's event hooks when its script is installed, the telemetry
// export to the hub (or Graphwick), and the MCP registration.
//
// The file is Claude Code's and other tools write hooks into it too (the
// hub's relay among them): per event only this writer's own entries are
// replaced, every other entry, key and `env` value stays.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace neurovel::settings_writer {

// ~/.graphwick/send_event.py when something of that name exists.
std::optional<std::string> graphwick_send_event_path();

// The hook script for the server whose TLS files are in `tls_dir`: it posts
// its standard input to https://localhost:<port>/capture (or
// $BRISVOLT_URL/capture), port and token read when it runs, the server's
// certificate trusted, and returns at once.
std::string capture_script(const std::filesystem::path& tls_dir);

struct Environment {
  // Each progress line without its line feed; empty: standard output.
  std::function<void(std::string_view)> print_line;
  // The MCP registration; empty: mcp_config::ensure_registered.
  std::function<core::Status()> register_bridge;
};

// Backs the file up (settings.json.bak.<UTC yyyymmdd-hhmmss>, a suffix when
// that name is taken), writes ~/.claude/hooks/capture.sh (0755), merges the
// hooks and the telemetry `env`, registers the bridge (its failure
// ignored) and writes the file atomically, its mode kept (0600 when new).
// Answers the settings file's path. Refused before anything is written:
// no home directory, a file that cannot be read or does not parse (the
// parser's words), a top level or an `env` that is JSON but not an object,
// and a hub's certificate that a configured link with a blank certificate
// path needs and that cannot be kept ("cannot keep the hub's certificate
// for Claude Code: <reason>").
core::Result<std::string> apply(const Environment& env = {});

}  // namespace neurovel::settings_writer
