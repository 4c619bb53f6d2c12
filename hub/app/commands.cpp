#include "hub/app/commands.hpp"

#include <cstdint>
#include <vector>

#include "hub/app/settings_commands.hpp"

namespace pellmoor::commands {
namespace {

using core::shell::Args;
using core::shell::CommandResult;

struct Entry {
  const char* name;
  core::shell::Handler handler;
};

}  // namespace

core::Status register_commands(core::shell::CommandRegistry& registry, const HubState& state,
                               std::shared_ptr<const HealthState> health) {
  const std::vector<Entry> entries = {
      {"get_health_status", [health](const Args&) -> CommandResult { return rows_json(health->rows()); }},
      {"get_settings", [state](const Args&) { return get_settings(state); }},
      {"save_settings",
       [state](const Args& args) -> CommandResult {
         auto settings = args.required_record<Settings>("settings");
         if (!settings) return std::unexpected(settings.error());
         return save_settings(state, *settings);
       }},
      {"update_retention_days",
       [state](const Args& args) -> CommandResult {
         auto days = args.required<std::uint32_t>("days");
         if (!days) return std::unexpected(days.error());
         return update_retention_days(state, *days);
       }},
  };
  for (const auto& entry : entries)
    if (auto added = registry.add(entry.name, core::shell::RunOn::main_thread, entry.handler); !added) return added;
  return {};
}

}  // namespace pellmoor::commands
