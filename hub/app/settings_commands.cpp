#include "hub/app/settings_commands.hpp"

namespace pellmoor::commands {
namespace {

using core::shell::CommandResult;

// The interface shows the operating system's own words for a failed write,
// without the path that the error's outer context adds.
std::string root_text(const core::Error& error) {
  const core::Error* e = &error;
  while (e->cause()) e = e->cause();
  return e->message();
}

CommandResult stored(const HubState& state, const Settings& settings) {
  if (auto written = store_settings(state.data_dir, settings); !written)
    return std::unexpected(root_text(written.error()));
  return nullptr;
}

}  // namespace

CommandResult get_settings(const HubState& state) {
  return core::json::Json(settings_json(load_settings(state.data_dir)));
}

CommandResult save_settings(const HubState& state, const Settings& settings) { return stored(state, settings); }

CommandResult update_retention_days(const HubState& state, std::uint32_t days) {
  Settings settings = load_settings(state.data_dir);
  settings.retention_days = days > 0 ? std::optional(days) : std::nullopt;
  return stored(state, settings);
}

}  // namespace pellmoor::commands
