// The commands that change what the memory server is given and restart it,
// and the ones that connect Claude Code to it.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/paths.hpp"
#include "memory/claude_md.hpp"
#include "memory/command_answer.hpp"
#include "memory/commands.hpp"
#include "memory/config.hpp"
#include "memory/links.hpp"
#include "memory/settings_writer.hpp"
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

// A leading "~/" is the home directory: "~/Neurovel" from the wizard would
// otherwise be a folder named "~" in the working directory.
std::optional<std::string> home_expanded(std::optional<std::string> dir) {
  if (dir && dir->starts_with("~/"))
    if (auto home = core::paths::home_dir()) return (*home / dir->substr(2)).string();
  return dir;
}

}  // namespace

std::vector<core::shell::CommandEntry> service_commands(const App& app) {
  using links::Link;
  return {
      {"save_config", RunOn::task,
       [&app](const Args& args) -> CommandResult {
         auto port = args.required<std::uint16_t>("port");
         if (!port) return std::unexpected(port.error());
         auto dir = args.optional<std::string>("dataDir");
         if (!dir) return std::unexpected(dir.error());
         return core::shell::answer(sidecar_kit::settings::save_config(settings_of(app), *port, home_expanded(*dir)));
       }},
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
