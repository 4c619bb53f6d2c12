// The settings commands as the page calls them: arguments decoded by the
// shell's rules, the bodies in the kit.

#include <cstdint>
#include <optional>
#include <string>

#include "core/shell/command_answer.hpp"
#include "knowledge/commands.hpp"
#include "sidecar-kit/settings.hpp"

namespace thinkrel {
namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

}  // namespace

// Builds the table of commands that change the settings or restart the server. The handlers keep a
// reference to `app`, which must outlive the table, and ask it for its settings when a command
// runs, not when the table is built.
std::vector<core::shell::CommandEntry> settings_commands(const App& app) {
  return {
      {"save_config", RunOn::task,
       [&app](const Args& args) -> CommandResult {
         auto port = args.optional<std::uint16_t>("port");
         if (!port) return std::unexpected(port.error());
         // The argument's key comes from the profile, so it is not fixed here.
         auto dir = args.optional<std::string>(app.profile.dir_argument);
         if (!dir) return std::unexpected(dir.error());
         // Reached only when both arguments decode; an absent one arrives as an empty optional.
         return core::shell::answer(sidecar_kit::settings::save_config(app.settings(), *port, *dir));
       }},
      {"rotate_credentials", RunOn::task,
       [&app](const Args&) { return core::shell::answer(sidecar_kit::settings::rotate_credentials(app.settings())); }},
      {"restart_server", RunOn::task, [&app](const Args&) { return core::shell::answer(app.sidecar.restart()); }},
  };
}

}  // namespace thinkrel
