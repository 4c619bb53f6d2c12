/*
 * Connects Claude Code to the hub by editing its settings.json, and disconnects it again. Both
 * configure commands start from start_configuring, change the settings in memory and then write
 * them in one go. configure_claude_code_conn also installs relay scripts and hooks, while
 * configure_claude_code also sets login variables and shell startup lines.
 */
#include "hub/app/connections/claude_code_commands.hpp"

#include <filesystem>
#include <string>

#include "hub/app/connections/claude_settings.hpp"
#include "hub/app/connections/relay_scripts.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

using core::shell::CommandResult;

constexpr const char* kSettingsName = "settings.json";

fs::path claude_dir(const fs::path& home) { return home / ".claude"; }
fs::path settings_path(const fs::path& home) { return claude_dir(home) / kSettingsName; }

// Reduces an error to its message, the form in which these commands report failure.
std::unexpected<std::string> refused(const core::Error& error) { return std::unexpected(error.message()); }

// The settings a configure command edits: an empty object when there is no file.
core::Result<Json> editable_settings(const fs::path& home) {
  // Only a missing file becomes an empty object. A read or parse error is returned, so a damaged
  // file is not overwritten with fresh settings.
  auto loaded = load_json(settings_path(home));
  if (!loaded) return std::unexpected(loaded.error());
  return settings_object(loaded->value_or(Json::object()), kSettingsName);
}

// What both configure commands start from; nothing is written before it is had.
struct Configuring {
  HubLink link;
  fs::path home;
  Json settings;
};

core::Result<Configuring> start_configuring(const HubState& state) {
  auto home = tool_home();
  if (!home) return std::unexpected(home.error());
  auto settings = editable_settings(*home);
  if (!settings) return std::unexpected(settings.error());
  return Configuring{hub_link(state), std::move(*home), std::move(*settings)};
}

// The older command's unmarked lines, added once: a file that mentions the
// endpoint variable anywhere is left as it is, and one that cannot be read
// is never replaced. Nothing here is reported.
void add_unmarked_shell_lines(const fs::path& home, const HubLink& link) {
  const fs::path file = shell_startup_file(home);
  auto text = load_text(file);
  if (!text) return;
  // A missing startup file counts as empty text.
  std::string content = text->value_or("");
  // This makes repeated runs harmless. Even a commented-out mention counts, and lines already
  // there are not updated for a new link.
  if (content.find("OTEL_EXPORTER_OTLP_ENDPOINT") != std::string::npos) return;
  content += "\n# Pellmoor OTLP telemetry for Claude Code\n";
  for (const auto& [name, value] : telemetry_env(link)) content += "export " + name + "=" + shell_quote(value) + "\n";
  (void)replace_file(file, content, Holds::bearer_token);
}

}  // namespace

CommandResult configure_claude_code_conn(const HubState& state) {
  auto c = start_configuring(state);
  if (!c) return refused(c.error());
  // Scripts go in before the settings that refer to them, so a failed install leaves no hooks
  // pointing at missing files.
  if (auto installed = install_relay_scripts(claude_dir(c->home) / "hooks"); !installed)
    return refused(installed.error());
  for (const auto& vars : {telemetry_env(c->link), exporter_env(), relay_env(c->link)}) set_env(c->settings, vars);
  add_relay_hooks(c->settings);
  if (auto written = write_json_safe(settings_path(c->home), c->settings, Holds::bearer_token); !written)
    return refused(written.error());
  return "Configured \u2014 OTLP + hooks \u2192 " + c->link.host + ":4318 \u2014 restart Claude Code to apply";
}

CommandResult unconfigure_claude_code_conn() {
  auto home = tool_home();
  if (!home) return refused(home.error());
  auto loaded = load_json(settings_path(*home));
  if (!loaded) return refused(loaded.error());
  // With no settings file there is nothing to undo; this is a success and creates no file.
  if (!*loaded) return "Already unconfigured";
  auto settings = settings_object(std::move(**loaded), kSettingsName);
  if (!settings) return refused(settings.error());
  remove_connection(*settings);
  if (auto written = write_json_safe(settings_path(*home), *settings); !written) return refused(written.error());
  // The reverse of the order when configuring: scripts go only after the hooks are out of the
  // saved settings. If that write fails, they stay.
  remove_relay_scripts(claude_dir(*home) / "hooks");
  return "Unconfigured \u2014 OTLP + hooks removed \u2014 restart Claude Code to apply";
}

CommandResult configure_claude_code(const HubState& state) {
  auto c = start_configuring(state);
  if (!c) return refused(c.error());
  for (const auto& vars : {telemetry_env(c->link), exporter_env()}) set_env(c->settings, vars);
  if (auto written = write_json_safe(settings_path(c->home), c->settings, Holds::bearer_token); !written)
    return refused(written.error());
  // login_env may be null. Failures here are ignored, since the settings are already written and
  // decide the result.
  if (state.login_env)
    for (const auto& [name, value] : telemetry_env(c->link)) (void)state.login_env->set(name, value);
  add_unmarked_shell_lines(c->home, c->link);
  std::error_code ec;
  // With ec a failed check reads as no backup instead of throwing. A backup left by an earlier run
  // is reported too.
  const bool backup = fs::exists(claude_dir(c->home) / "settings.json.bak", ec);
  return "Configured \u2014 OTLP \u2192 " + c->link.host + ":4318" + (backup ? " (backup saved)" : "") +
         " \u2014 restart Claude Code to apply";
}

}  // namespace pellmoor::connections
