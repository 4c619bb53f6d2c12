/*
 * Switches Gemini CLI's telemetry on and off in two places: the telemetry member of its settings
 * file, and the shared shell block with the login session's variables. Both commands handle the
 * settings first and return at the first error, so a settings file that cannot be loaded leaves
 * the shell side untouched. The rest of the settings object is carried through from load to write.
 */
#include "hub/app/connections/gemini_config.hpp"

#include "core/base/files.hpp"
#include "hub/app/connections/shell_block.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

using core::shell::CommandResult;

fs::path settings_file(const fs::path& home) { return home / ".gemini" / "settings.json"; }

// The settings as a JSON object; a file that holds another kind of value is
// not the hub's to replace.
core::Result<Json> settings_object(const fs::path& file) {
  auto loaded = load_json(file);
  if (!loaded) return std::unexpected(loaded.error());
  // A missing file and a literal null both start from an empty object, so configuring works on a
  // first run.
  if (!*loaded || (*loaded)->is_null()) return Json::object();
  if (!(*loaded)->is_object()) {
    const std::string kind = (*loaded)->type_name();
    return core::fail("~/.gemini/settings.json holds a JSON " + kind + ", not an object");
  }
  return std::move(**loaded);
}

}  // namespace

CommandResult configure_gemini(const HubState& state) {
  auto home = tool_home();
  if (!home) return failed(home.error());
  const auto hub = hub_link(state);
  const fs::path file = settings_file(*home);
  if (auto made = core::files::create_dirs(file.parent_path()); !made)
    return std::unexpected(made.error().root_message());
  auto settings = settings_object(file);
  if (!settings) return failed(settings.error());
  (*settings)["telemetry"] = Json{{"enabled", true},
                                  {"target", "local"},
                                  {"otlpEndpoint", otlp_endpoint(hub.host)},
                                  {"otlpProtocol", "http"},
                                  {"logPrompts", false},
                                  {"useCollector", true}};
  if (auto written = write_json_safe(file, *settings); !written) return failed(written.error());
  // By now the settings are on disk, and an error here does not roll them back. Running the
  // command again assigns the same member afresh.
  if (auto set = set_shell_env_vars(hub, state.login_env.get()); !set) return failed(set.error());
  return "Configured \u2014 OTLP \u2192 " + hub.host + ":4318 \u2014 restart Gemini CLI to apply";
}

CommandResult unconfigure_gemini(const HubState& state) {
  auto home = tool_home();
  if (!home) return failed(home.error());
  const fs::path file = settings_file(*home);
  auto loaded = load_json(file);
  if (!loaded) return failed(loaded.error());
  // With no file, or one holding something other than an object, there is no member to erase and
  // nothing is written; the shell variables are still removed below.
  if (*loaded && (*loaded)->is_object()) {
    (*loaded)->erase("telemetry");
    if (auto written = write_json_safe(file, **loaded); !written) return failed(written.error());
  }
  if (auto removed = remove_shell_env_vars(state.login_env.get()); !removed) return failed(removed.error());
  return "Unconfigured \u2014 telemetry block + env vars removed";
}

}  // namespace pellmoor::connections
