/*
 * Installs the stdio bridge script and points Claude Code's user settings at it.
 * ensure_registered() drives the work: it writes the script, loads ~/.claude.json into one
 * document in memory, edits that document, and replaces the file only if an edit was made. Every
 * refusal of the document returns before the replacement, so a file it cannot use stays as it was.
 * No state is kept between calls: with the entry in place and no project copies, a repeated call
 * rewrites the script alone and prints nothing.
 */
#include "sidecar-kit/mcp_config.hpp"

#include <iostream>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/json_files.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::mcp_config {

extern const std::string_view kProxyBody;  // mcp_proxy.py, embedded by the build

namespace {

namespace fs = std::filesystem;
using core::json::Json;

constexpr const char* kPython = "/usr/bin/python3";

std::string shown(const fs::path& path) { return core::utf8_lossy(path.native()); }

// The parser throws on bad input; turned into an error here, it lets ensure_registered() stop
// before the file is touched.
core::Result<Json> parse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return core::fail(e.what());
  }
}

std::string python_bool(bool value) { return value ? "True" : "False"; }

core::Status write_proxy(const Profile& profile) {
  const fs::path path = proxy_path(profile);
  if (auto made = core::files::create_private_dir(path.parent_path()); !made)
    return core::fail("create " + shown(path.parent_path()) + ": " + made.error().root_message());
  if (auto written = core::files::write_atomic(path, proxy_script(profile), 0755); !written)
    return core::fail("write " + shown(path) + ": " + written.error().root_message());
  return {};
}

// The entry counts as in place when its first argument is the bridge; its
// type and command are Claude Code's to keep.
bool in_place(const Json& document, const std::string& name, const std::string& script) {
  // The name becomes part of a pointer path, so it must hold no '/' or '~'; "thinkrel" is looked
  // up as "/mcpServers/thinkrel".
  const Json::json_pointer pointer("/mcpServers/" + name);
  // False also when mcpServers is missing or not an object, so at() below cannot throw.
  if (!document.contains(pointer)) return false;
  const Json& entry = document.at(pointer);
  if (!entry.is_object()) return false;
  auto args = entry.find("args");
  return args != entry.end() && args->is_array() && !args->empty() && args->front() == script;
}

// Claude Code prefers a project's own entry to the user's: a stale copy
// there would shadow the bridge.
bool remove_project_copies(Json& document, const std::string& name) {
  auto projects = document.find("projects");
  if (projects == document.end() || !projects->is_object()) return false;
  bool removed = false;
  for (auto& project : *projects) {
    if (!project.is_object()) continue;
    auto servers = project.find("mcpServers");
    // erase() returns how many keys went, so a project without the entry does not count as a
    // change and causes no rewrite.
    if (servers != project.end() && servers->is_object() && servers->erase(name) > 0) removed = true;
  }
  return removed;
}

}  // namespace

fs::path proxy_path(const Profile& profile) { return tls::tls_dir(profile) / "mcp_proxy.py"; }

std::string proxy_script(const Profile& profile) {
  // The name is put between quotes unescaped, so it must hold no quote or backslash. Dividing by
  // 1000.0 keeps fractions: 500 ms becomes "0.500000", where integer division would give 0.
  return "#!/usr/bin/python3\n"
         "APP = \"" + profile.app + "\"\n"
         "FALLBACK_PORT = " + std::to_string(profile.bridge_fallback_port) + "\n"
         "RETRY_PAUSE = " + std::to_string(profile.bridge_retry_pause_ms / 1000.0) + "\n"
         "WHOLE_BODY_REPLY = " + python_bool(profile.bridge_whole_body_reply) + "\n" +
         std::string(kProxyBody);
}

core::Status ensure_registered(const Profile& profile, const std::function<void(std::string_view)>& print_line) {
  // The script goes first, so the settings never gain an entry for a bridge that could not be
  // written.
  if (auto written = write_proxy(profile); !written) return written;
  const std::string script = shown(proxy_path(profile));

  const auto home = core::paths::home_dir();
  if (!home) return core::fail("no home dir");
  const fs::path file = *home / ".claude.json";
  auto text = core::json_files::load_text(file);
  if (!text) return core::fail(shown(file) + ": " + text.error().message());
  // Stays an empty object when there is no text to parse; the file is then written with this entry
  // alone.
  Json document = Json::object();
  if (*text) {
    // Strict: an empty or cut-off file is Claude Code's damaged state, not an empty one to fill in.
    auto parsed = parse(**text);
    if (!parsed) return core::fail(shown(file) + ": " + parsed.error().message());
    document = std::move(*parsed);
  }
  if (!document.is_object()) return core::fail(shown(file) + ": not a JSON object");

  bool changed = false;
  bool registered = false;
  if (!in_place(document, profile.app, script)) {
    // operator[] creates a missing key as null, which the next line turns into an object. Any
    // other type is refused rather than overwritten.
    Json& servers = document["mcpServers"];
    if (servers.is_null()) servers = Json::object();
    if (!servers.is_object()) return core::fail(shown(file) + ": mcpServers is not an object");
    // Replaces the whole entry: other keys of an entry whose first argument differed are dropped.
    servers[profile.app] = {{"type", "stdio"}, {"command", kPython}, {"args", Json::array({script})}};
    changed = registered = true;
  }
  if (remove_project_copies(document, profile.app)) changed = true;
  if (!changed) return {};
  if (auto written = core::json_files::replace_file(file, core::json::pretty(document)); !written)
    return core::fail(shown(file) + ": " + written.error().message());
  // Reported only after the rewrite succeeded; removing project copies alone stays silent.
  if (registered) {
    const std::string line = "Registered " + profile.display_name + " MCP server (stdio proxy at " + script + ")";
    if (print_line)
      print_line(line);
    else
      std::cout << line << '\n' << std::flush;
  }
  return {};
}

}  // namespace sidecar_kit::mcp_config
