/*
 * Wraps loading and storing the settings as commands: a successful write answers null, a failed
 * one the root message of its error.
 */
#include "hub/app/settings_commands.hpp"

namespace pellmoor::commands {
namespace {

using core::shell::CommandResult;

CommandResult stored(const HubState& state, const Settings& settings) {
  if (auto written = store_settings(state.data_dir, settings); !written)
    return std::unexpected(written.error().root_message());
  return nullptr;
}

}  // namespace

CommandResult get_settings(const HubState& state) {
  return settings_json(load_settings(state.data_dir));
}

CommandResult save_settings(const HubState& state, const Settings& settings) { return stored(state, settings); }

CommandResult update_retention_days(const HubState& state, std::uint32_t days) {
  // Loaded first because storing replaces the whole file; a `days` of 0 becomes none, which
  // settings_json leaves out.
  Settings settings = load_settings(state.data_dir);
  settings.retention_days = days > 0 ? std::optional(days) : std::nullopt;
  return stored(state, settings);
}

}  // namespace pellmoor::commands
