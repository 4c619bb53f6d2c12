#pragma once
// What the commands that point agent tools at the hub share: where the hub's
// certificate is, whether a tool is installed, and how another program's JSON
// file is read and written back. Those files belong to programs users care
// about, so a file that does not parse is never replaced, every rewrite is
// atomic and keeps the file's mode, and a backup is only ever of a file that
// parsed. Errors are the texts the commands answer with, unprefixed: the
// operating system's words or the JSON parser's message.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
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

// The file's bytes: none when no file is there; the operating system's text
// when it is there but cannot be read.
core::Result<std::optional<std::string>> load_text(const fs::path& path);

// The document at `path`: none when no file is there; an error when the file
// cannot be read or its text is not JSON, so that a caller never mistakes a
// damaged file for a missing one and writes over it.
core::Result<std::optional<Json>> load_json(const fs::path& path);

// The parsed document, or an empty object when the file is missing,
// unreadable or not JSON: for readers that only look.
Json read_json(const fs::path& path);

// What a rewritten file holds: a file with a bearer token ends up 0600
// whatever its mode was; any other file keeps its mode (0644 when new).
enum class Holds { settings, bearer_token };

// Replaces the file's whole content atomically. A symbolic link is kept: the
// file it points to is rewritten. Refused with "Permission denied" when the
// owner made the file read-only, since a rename would slip past that choice.
core::Status replace_file(const fs::path& path, std::string_view text, Holds holds = Holds::settings);

// Writes `value` to `path`, sorted and pretty with no final newline, after
// copying the present file (with the mode the new one gets) to the name with
// its extension replaced by "json.bak"; parent directories are created. A
// present file that does not parse is refused with its parser message and
// nothing is written, so a backup is always of a file that parsed.
core::Status write_json_safe(const fs::path& path, const Json& value, Holds holds = Holds::settings);

// "https://" + host + ":4318": the OTLP intake the tools are pointed at.
std::string otlp_endpoint(const std::string& host);

// `text` between single quotes for a shell, each quote written as '\''.
std::string shell_quote(std::string_view text);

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
