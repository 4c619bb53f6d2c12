#include "hub/app/commands.hpp"

#include <cstdint>
#include <vector>

#include "hub/app/identity_commands.hpp"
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

core::Status register_commands(core::shell::CommandRegistry& registry, const HubState& state) {
  const std::vector<Entry> entries = {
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
      {"get_hub_info", [state](const Args&) { return get_hub_info(state); }},
      {"rotate_tls_cert", [state](const Args&) { return rotate_tls_cert(state); }},
      {"rotate_credentials", [state](const Args&) { return rotate_credentials(state); }},
      {"update_advertised_host",
       [state](const Args& args) -> CommandResult {
         auto host = args.required<std::string>("host");
         if (!host) return std::unexpected(host.error());
         return update_advertised_host(state, *host);
       }},
  };
  for (const auto& entry : entries)
    if (auto added = registry.add(entry.name, core::shell::RunOn::main_thread, entry.handler); !added) return added;
  return {};
}

}  // namespace pellmoor::commands
