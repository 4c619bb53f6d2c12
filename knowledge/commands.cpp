/*
 * Gathers the command groups into one registry, stopping at the first that cannot be added.
 */
#include "knowledge/commands.hpp"

#include "knowledge/knowledge_commands.hpp"

namespace thinkrel {

core::Status register_commands(core::shell::CommandRegistry& registry, const App& app) {
  // Runs long after this function returns, so it refers to the caller's app.
  const auto restart = [&app] { return app.sidecar.restart(); };
  for (const auto& group : {local_commands(app.profile), settings_commands(app), document_commands(app.profile),
                            library_commands(app.profile), hub_commands(app.profile, restart)})
    if (auto added = core::shell::add_all(registry, group); !added) return added;
  return {};
}

}  // namespace thinkrel
