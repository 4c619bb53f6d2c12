/*
 * Detects, adds and removes one entry, mcpServers.lockmere, in the configuration files of four
 * client applications. A client id is looked up in a table rebuilt from the home and config
 * directories on each call, so no state is kept between commands. Both changing commands hand a
 * small edit function to one shared routine, which loads the file, lets the function alter the
 * document in memory and writes it back only when told to. Failures come back as text.
 */
#include "vault/app/mcp_clients.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json_files.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/which.hpp"
#include "vault/app/mcp_launcher.hpp"

namespace lockmere::app {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Detecting, adding, removing and the snippet all share this key; with another value, entries
// already written would no longer be found or taken out.
constexpr const char* kEntryKey = "lockmere";
constexpr const char* kPython = "/usr/bin/python3";

struct Client {
  std::string id;
  std::string name;
  std::string icon;
  fs::path config;
  std::vector<fs::path> markers;      // installed when one of these exists
  std::vector<std::string> programs;  // ... or one of these is on PATH
};

// Fails as a whole without a home directory; without a config directory ~/.config stands in. With
// home /home/ann and that fallback, Claude Desktop's file is
// /home/ann/.config/Claude/claude_desktop_config.json, while the other three files sit under the
// home directory in either case.
std::expected<std::array<Client, 4>, std::string> clients() {
  auto home = core::paths::home_dir();
  if (!home) return std::unexpected("No home dir");
  const fs::path config = core::paths::config_dir().value_or(*home / ".config");
  return std::array<Client, 4>{
      Client{"claude-code",
             "Claude Code",
             "\U0001F916",
             *home / ".claude.json",
             {*home / ".claude", *home / ".local" / "bin" / "claude"},
             {"claude"}},
      Client{"claude-desktop",
             "Claude Desktop",
             "\U0001F5A5\uFE0F",
             config / "Claude" / "claude_desktop_config.json",
             {config / "Claude"},
             {"claude-desktop"}},
      Client{"cursor", "Cursor", "\U0001F535", *home / ".cursor" / "mcp.json", {*home / ".cursor"}, {"cursor"}},
      Client{"windsurf",
             "Windsurf",
             "\U0001F30A",
             *home / ".codeium" / "windsurf" / "mcp_config.json",
             {*home / ".codeium" / "windsurf"},
             {"windsurf"}},
  };
}

// The id must match exactly, case included: "cursor" is found, "Cursor" is unknown. The match can
// be moved out because the array is a local one, built for this call.
std::expected<Client, std::string> client(const std::string& id) {
  auto all = clients();
  if (!all) return std::unexpected(all.error());
  for (auto& c : *all)
    if (c.id == id) return std::move(c);
  return std::unexpected("Unknown client: " + id);
}

// One marker or one program is enough, and PATH is searched only when no marker was found. The
// error_code form makes a marker that cannot be examined count as absent instead of throwing.
bool installed(const Client& c) {
  std::error_code ec;
  for (const auto& marker : c.markers)
    if (fs::exists(marker, ec)) return true;
  for (const auto& program : c.programs)
    if (core::proc::which(program)) return true;
  return false;
}

// Path bytes need not be valid UTF-8, but answers and messages are text. Use this for display
// only; the files are opened by the path itself.
std::string shown(const fs::path& path) { return core::utf8_lossy(path.native()); }

// Only an object under mcpServers.lockmere counts: anything else there is
// not an entry this vault wrote.
bool configured(const fs::path& config) {
  auto loaded = core::json_files::load_json(config);
  // A missing or unparsable file gives false rather than an error, so one client's broken file
  // does not stop detection from listing the others.
  if (!loaded || !*loaded || !(*loaded)->is_object()) return false;
  auto servers = (*loaded)->find("mcpServers");
  if (servers == (*loaded)->end() || !servers->is_object()) return false;
  auto entry = servers->find(kEntryKey);
  return entry != servers->end() && entry->is_object();
}

// What a change to a client's document did: nothing to write, or rewrite.
enum class DocumentChange { none, rewrite };
using Edit = std::function<std::expected<DocumentChange, std::string>(Json& document)>;

// Reads the client's file as it is now, lets `edit` change it and writes the
// whole document back when it changed. A missing file is an empty document,
// unless `create_missing` is false: then nothing is done.
CommandResult edit_file(const fs::path& config, bool create_missing, const Edit& edit) {
  // The result has two layers: the outer one says whether loading failed, the inner one whether
  // there was a document at all.
  auto loaded = core::json_files::load_json(config);
  if (!loaded) return std::unexpected(shown(config) + ": " + loaded.error().message());
  // Taking the entry out of a file that does not exist succeeds and leaves no new file behind.
  if (!*loaded && !create_missing) return nullptr;
  Json document = *loaded ? std::move(**loaded) : Json::object();
  // A document that is just null is treated as empty. An array, string or number is refused below,
  // since putting an object in its place would lose what it held.
  if (document.is_null()) document = Json::object();
  if (!document.is_object()) return std::unexpected(shown(config) + ": not a JSON object");
  auto change = edit(document);
  if (!change) return std::unexpected(shown(config) + ": " + change.error());
  if (*change == DocumentChange::none) return nullptr;
  // Edits live only in memory until here, so an edit that failed or changed nothing has not
  // touched the disk. The client's other keys survive because the edit worked on the loaded
  // document.
  if (auto written = core::json_files::replace_file(config, core::json::pretty(document)); !written)
    return std::unexpected(written.error().message());
  return nullptr;
}

// The arguments are built explicitly as an array, so that a single launcher path still makes a
// list.
Json launcher_entry(const std::string& launcher) {
  return {{"args", Json::array({launcher})}, {"command", kPython}, {"type", "stdio"}};
}

// Only claude-code goes through the Python launcher, which is rewritten here so that the entry
// names a script that exists and points at the current program. The other clients get the
// program's path directly, with no arguments.
std::expected<Json, std::string> entry_for(const Client& c) {
  if (c.id != "claude-code") return Json{{"command", mcp_binary_path()}, {"type", "stdio"}};
  auto launcher = write_mcp_proxy();
  if (!launcher) return std::unexpected(launcher.error());
  return launcher_entry(*launcher);
}

}  // namespace

// Changes nothing on disk. The ordered JSON type keeps the keys as written here, id first. The
// last two fields are independent: a client that is no longer installed can still hold the entry.
CommandResult detect_mcp_clients() {
  auto all = clients();
  if (!all) return std::unexpected(all.error());
  auto list = core::json::OrderedJson::array();
  for (const auto& c : *all)
    list.push_back(core::json::OrderedJson{{"id", c.id},
                    {"name", c.name},
                    {"icon", c.icon},
                    {"config_path", shown(c.config)},
                    {"app_installed", installed(c)},
                    {"configured", configured(c.config)}});
  return list;
}

// The order matters: the folders, and for claude-code the launcher, are in place before the
// client's file refers to them, and a failure in either returns with that file unchanged.
CommandResult configure_mcp_client(const std::string& client_id) {
  auto c = client(client_id);
  if (!c) return std::unexpected(c.error());
  if (auto made = core::files::create_dirs(c->config.parent_path()); !made)
    return std::unexpected(made.error().root_message());
  auto entry = entry_for(*c);
  if (!entry) return std::unexpected(entry.error());
  return edit_file(c->config, true, [&](Json& document) -> std::expected<DocumentChange, std::string> {
    // Indexing a missing key inserts null, so an absent mcpServers and an explicit null both
    // become an empty object. Any other type is refused and the file stays unwritten.
    auto& servers = document["mcpServers"];
    if (servers.is_null()) servers = Json::object();
    if (!servers.is_object()) return std::unexpected("mcpServers is not an object");
    // Replaces the whole entry, including keys added to it by hand, and leaves other servers
    // alone. The entry is moved from, so this function may run only once.
    servers[kEntryKey] = std::move(*entry);
    return DocumentChange::rewrite;
  });
}

CommandResult remove_mcp_client(const std::string& client_id) {
  auto c = client(client_id);
  if (!c) return std::unexpected(c.error());
  return edit_file(c->config, false, [](Json& document) -> std::expected<DocumentChange, std::string> {
    auto servers = document.find("mcpServers");
    // An entry of any type is taken out, even a string, although configured() counts only an
    // object.
    if (servers == document.end() || !servers->is_object() || !servers->contains(kEntryKey)) return DocumentChange::none;
    // An mcpServers object that becomes empty is kept, so {"mcpServers": {"lockmere": {}}} turns
    // into {"mcpServers": {}}.
    servers->erase(kEntryKey);
    return DocumentChange::rewrite;
  });
}

// Writes the launcher as well, so that the pasted text refers to a real script. If that fails, the
// command still answers, with the path built here; its folder and file names must match those in
// write_mcp_proxy.
CommandResult get_mcp_snippet() {
  auto launcher = write_mcp_proxy();
  const std::string path =
      launcher
          ? *launcher
          : shown(core::paths::app_support_dir().value_or(fs::path()) / "com.tindleworks.lockmere" / "mcp_proxy.py");
  return core::json::pretty(Json{{"mcpServers", {{kEntryKey, launcher_entry(path)}}}});
}

}  // namespace lockmere::app
