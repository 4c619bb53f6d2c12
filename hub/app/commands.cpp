/*
 * Builds the table that binds each command name to its handler and adds it to the shell's
 * registry. A handler with arguments decodes them one by one, returns the first error it meets,
 * and calls the function that does the work only when all are good. Handlers that need the hub
 * capture their own copy of HubState, and those that read health share ownership of it, so they
 * remain valid after register_commands returns. The connection commands run as tasks and the
 * others on the main thread.
 */
#include "hub/app/commands.hpp"

#include <cstdint>
#include <vector>

#include "core/base/clock.hpp"
#include "hub/app/connections/claude_code_commands.hpp"
#include "hub/app/connections/codex_config.hpp"
#include "hub/app/connections/gemini_config.hpp"
#include "hub/app/connections/shell_block.hpp"
#include "hub/app/connections/statuses.hpp"
#include "hub/app/events_api_commands.hpp"
#include "hub/app/identity_commands.hpp"
#include "hub/app/metric_commands.hpp"
#include "hub/app/module_stats.hpp"
#include "hub/app/settings_commands.hpp"

namespace pellmoor::commands {
namespace {

using core::shell::Args;
using core::shell::CommandResult;

// One row of the table. run_on comes last with a default, so a row that names only a command and a
// handler runs on the main thread; a slow command has to ask for a task explicitly.
struct Entry {
  const char* name;
  core::shell::Handler handler;
  // The commands that open other programs' files run as tasks: a file that
  // is slow to answer (a network mount, say) holds up that command alone,
  // never the main thread's other commands.
  core::shell::RunOn run_on = core::shell::RunOn::main_thread;
};

// Given to the rows that configure, unconfigure or check other programs' connections. Their
// handlers may overlap with commands on the main thread, so they must not count on running alone.
constexpr auto kTask = core::shell::RunOn::task;

}  // namespace

core::Status register_commands(core::shell::CommandRegistry& registry, const HubState& state,
                               std::shared_ptr<const HealthState> health) {
  // The captures are by value on purpose: state is a reference parameter and the registry keeps
  // the handlers beyond this call. Copying the health pointer keeps the list alive, and its rows
  // are read on each call, so answers follow the poller.
  const std::vector<Entry> entries = {
      {"get_health_status", [health](const Args&) -> CommandResult { return rows_json(health->rows()); }},
      {"get_settings", [state](const Args&) { return get_settings(state); }},
      {"save_settings",
       [state](const Args& args) -> CommandResult {
         // The whole record must decode before save_settings runs, so a malformed one changes
         // nothing.
         auto settings = args.required_record<Settings>("settings");
         if (!settings) return std::unexpected(settings.error());
         return save_settings(state, *settings);
       }},
      {"update_retention_days",
       [state](const Args& args) -> CommandResult {
         // Asked for as an unsigned type, so update_retention_days never receives a negative
         // count.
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
      {"clear_events", [state](const Args&) { return clear_events(state); }},
      {"get_drovel_tasks",
       [state](const Args& args) -> CommandResult {
         // There are two layers here: an error means the argument could not be decoded, while an
         // argument left out is a success with no value, which is passed on for get_drovel_tasks
         // to interpret.
         auto status = args.optional<std::string>("status");
         if (!status) return std::unexpected(status.error());
         return get_drovel_tasks(state, *status);
       }},
      {"get_drovel_workers",
       [state](const Args& args) -> CommandResult {
         // Argument names are the interface's camelCase keys, not the C++ names; changing one here
         // breaks its callers.
         auto ttl = args.optional<std::uint64_t>("ttlSecs");
         if (!ttl) return std::unexpected(ttl.error());
         auto all = args.optional<bool>("all");
         if (!all) return std::unexpected(all.error());
         return get_drovel_workers(state, *ttl, *all);
       }},
      {"create_drovel_task",
       [state](const Args& args) -> CommandResult {
         // Required arguments are decoded first. If both title and role are bad, only the error
         // for title is reported.
         auto title = args.required<std::string>("title");
         if (!title) return std::unexpected(title.error());
         auto role = args.required<std::string>("role");
         if (!role) return std::unexpected(role.error());
         auto vm_id = args.optional<std::string>("vmId");
         if (!vm_id) return std::unexpected(vm_id.error());
         auto spec_id = args.optional<std::string>("specId");
         if (!spec_id) return std::unexpected(spec_id.error());
         // Reached only when all four arguments have decoded, so a bad optional id also prevents
         // the task from being created.
         return create_drovel_task(state, *title, *role, *vm_id, *spec_id);
       }},
      {"get_recent_events",
       [state](const Args& args) -> CommandResult {
         // No default limit is set at this level; an absent one goes through to get_recent_events
         // as absent.
         auto limit = args.optional<std::int64_t>("limit");
         if (!limit) return std::unexpected(limit.error());
         auto source_app = args.optional<std::string>("sourceApp");
         if (!source_app) return std::unexpected(source_app.error());
         return get_recent_events(state, *limit, *source_app);
       }},
      {"get_filter_options", [state](const Args&) { return get_filter_options(state); }},
      {"get_metric_names", [state](const Args&) { return get_metric_names(state); }},
      {"get_metric_buckets",
       [state](const Args& args) -> CommandResult {
         // Unlike the limit of get_recent_events, all three arguments are required here, so the
         // caller always chooses the bucket width and the number of buckets.
         auto name = args.required<std::string>("metricName");
         if (!name) return std::unexpected(name.error());
         auto minutes = args.required<std::int64_t>("bucketMinutes");
         if (!minutes) return std::unexpected(minutes.error());
         auto limit = args.required<std::int64_t>("limit");
         if (!limit) return std::unexpected(limit.error());
         return get_metric_buckets(state, *name, *minutes, *limit);
       }},
      {"get_module_stats",
       [state, health](const Args&) { return get_module_stats(state, *health, core::unix_ms_now()); }},
      {"configure_claude_code", [state](const Args&) { return connections::configure_claude_code(state); }, kTask},
      {"configure_claude_code_conn",
       [state](const Args&) { return connections::configure_claude_code_conn(state); }, kTask},
      {"unconfigure_claude_code_conn", [](const Args&) { return connections::unconfigure_claude_code_conn(); }, kTask},
      // Codex CLI, Gemini CLI, Goose and the connection statuses.
      {"configure_codex", [state](const Args&) { return connections::configure_codex(state); }, kTask},
      {"configure_gemini", [state](const Args&) { return connections::configure_gemini(state); }, kTask},
      {"unconfigure_codex", [](const Args&) { return connections::unconfigure_codex(); }, kTask},
      {"unconfigure_gemini", [state](const Args&) { return connections::unconfigure_gemini(state); }, kTask},
      {"configure_goose", [state](const Args&) { return connections::configure_goose(state); }, kTask},
      {"unconfigure_goose", [state](const Args&) { return connections::unconfigure_goose(state); }, kTask},
      {"get_connection_statuses", [](const Args&) { return connections::get_connection_statuses(); }, kTask},
  };
  // Stops at the first name the registry refuses and returns its error. Commands added before it
  // are not taken back, so a failure leaves the registry partly filled.
  for (const auto& entry : entries)
    if (auto added = registry.add(entry.name, entry.run_on, entry.handler); !added) return added;
  return {};
}

}  // namespace pellmoor::commands
