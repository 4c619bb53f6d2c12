// The commands that change what the memory server is given and restart it,
// and the ones that connect Claude Code to it.

#include <cstdint>
#include <optional>
#include <string>

#include "memory/claude_md.hpp"
#include "memory/command_answer.hpp"
#include "memory/commands.hpp"
#include "memory/config.hpp"
#include "memory/data_folder.hpp"
#include "memory/links.hpp"
#include "memory/postgres.hpp"
#include "memory/settings_writer.hpp"
#include "memory/startup.hpp"
#include "sidecar-kit/settings.hpp"

namespace neurovel {
namespace {

using core::shell::RunOn;

sidecar_kit::settings::Context settings_of(const App& app) { return {.profile = &app.profile, .sidecar = &app.sidecar}; }

CommandResult save_link(links::Link link, const App& app, const Args& args) {
  auto values = args.required_strings({"host", "certPath", "token"});
  if (!values) return std::unexpected(values.error());
  return core::shell::answer(links::save(link, [&app] { return app.sidecar.restart(); }, (*values)[0], (*values)[1], (*values)[2]));
}

CommandResult save_hf_endpoint(const App& app, const Args& args) {
  auto endpoint = args.required<std::string>("endpoint");
  if (!endpoint) return std::unexpected(endpoint.error());
  auto written = neurovel::config::update([&](core::json::Json& file) {
    if (endpoint->empty()) file.erase("hf_endpoint");
    else file["hf_endpoint"] = *endpoint;
  });
  if (!written) return core::shell::answer(written);
  // The mirror is saved; a server that does not come back is the tray's to restart.
  (void)app.sidecar.restart();
  return OrderedJson(nullptr);
}

// The database moved from `before` into `chosen` when that has none (the
// answer's text then), the old folder's cluster stopped otherwise, the
// setting stored, and the new folder's cluster started before the memory
// server that needs it.
core::Result<std::optional<std::string>> change_data_folder(const App& app, const std::string& before,
                                                            const std::string& chosen) {
  if (auto foreign = postgres::foreign_listener()) return core::fail(*foreign);
  auto moved = data_folder::move_database(
      before, chosen, {.stop_memory_server = [&app] { app.sidecar.stop(); }, .stop_postgres = [] { return postgres::stop(); }});
  if (!moved) return moved;
  if (!*moved) (void)postgres::stop();
  if (auto stored = neurovel::config::update([&](core::json::Json& file) { file["data_dir"] = chosen; }); !stored)
    return std::unexpected(stored.error());
  start_database();
  return moved;
}

// The Part's save, and before it what keeps the memories: the folder read
// into the one stored, the database moved into a new folder that has none,
// and the cluster of the new folder started once the setting names it.
CommandResult save_config(const App& app, const Args& args) {
  auto port = args.required<std::uint16_t>("port");
  if (!port) return std::unexpected(port.error());
  if (auto usable = sidecar_kit::settings::check_port(*port); !usable) return core::shell::answer(usable);
  auto dir = args.optional<std::string>("dataDir");
  if (!dir) return std::unexpected(dir.error());
  std::optional<std::string> chosen;
  if (*dir && !(*dir)->empty()) {
    auto resolved = data_folder::resolve(**dir);
    if (!resolved) return std::unexpected(resolved.error().message());
    chosen = std::move(*resolved);
  }
  const std::string before = neurovel::config::get_data_dir();
  const bool changes = chosen && *chosen != before;
  std::optional<std::string> moved;
  if (changes) {
    // In the tray restart's turn: a quit meanwhile waits for the move, then
    // stops the cluster it started, and none is started after the quit.
    core::Result<std::optional<std::string>> done;
    if (!in_restart_turn([&] { done = change_data_folder(app, before, *chosen); }))
      return std::unexpected(std::string("Neurovel is quitting"));
    if (!done) return std::unexpected(done.error().message());
    moved = std::move(*done);
  }
  // A folder that changes was stored by the move, before its cluster started.
  auto saved = sidecar_kit::settings::save_config(settings_of(app), *port, changes ? std::nullopt : chosen);
  if (!saved) return core::shell::answer(saved);
  return moved ? OrderedJson(*moved) : OrderedJson(nullptr);
}

}  // namespace

std::vector<core::shell::CommandEntry> service_commands(const App& app) {
  using links::Link;
  return {
      {"save_config", RunOn::task, [&app](const Args& args) { return save_config(app, args); }},
      {"restart_server", RunOn::task, [&app](const Args&) { return core::shell::answer(app.sidecar.restart()); }},
      {"rotate_credentials", RunOn::task,
       [&app](const Args&) { return core::shell::answer(sidecar_kit::settings::rotate_credentials(settings_of(app))); }},
      {"save_hf_endpoint", RunOn::main_thread, [&app](const Args& args) { return save_hf_endpoint(app, args); }},
      {"apply_claude_settings", RunOn::main_thread,
       [](const Args&) -> CommandResult {
         auto path = settings_writer::apply();
         if (!path) return std::unexpected(path.error().message());
         return OrderedJson(*path);
       }},
      {"write_claude_md", RunOn::task,
       [](const Args& args) -> CommandResult {
         auto project = args.required<std::string>("projectPath");
         if (!project) return std::unexpected(project.error());
         auto content = args.required<std::string>("content");
         if (!content) return std::unexpected(content.error());
         return core::shell::answer(claude_md::write_claude_md(*project, *content));
       }},
      {"save_pellmoor_config", RunOn::task,
       [&app](const Args& args) { return save_link(Link::pellmoor, app, args); }},
      {"clear_pellmoor_config", RunOn::task,
       [&app](const Args&) { return core::shell::answer(links::clear(Link::pellmoor, [&app] { return app.sidecar.restart(); })); }},
      {"check_pellmoor_health", RunOn::task,
       [](const Args&) -> CommandResult { return links::check_pellmoor_health(); }},
      {"save_graphwick_config", RunOn::task,
       [&app](const Args& args) { return save_link(Link::graphwick, app, args); }},
      {"clear_graphwick_config", RunOn::task,
       [&app](const Args&) { return core::shell::answer(links::clear(Link::graphwick, [&app] { return app.sidecar.restart(); })); }},
      {"check_graphwick_health", RunOn::task,
       [](const Args&) -> CommandResult { return links::check_graphwick_health(); }},
  };
}

}  // namespace neurovel
