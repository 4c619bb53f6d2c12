/*
 * Fills the shell's registry group by group, then with the page storage and window commands; the
 * first failure ends it, and nothing here takes back what was added earlier.
 */
#include "memory/commands.hpp"

#include "core/shell/page_storage.hpp"
#include "sidecar-kit/config.hpp"

namespace neurovel {

core::Status register_commands(core::shell::CommandRegistry& registry, const App& app) {
  for (const auto& group : {local_commands(app), request_commands(app), postgres_commands(app),
                            service_commands(app)})
    if (auto added = core::shell::add_all(registry, group); !added) return added;
  // Beside config.json: what the page keeps across launches (the wizard's end).
  const auto store = sidecar_kit::config::config_file_path(app.profile).parent_path() / core::shell::kPageStorageFile;
  if (auto added = core::shell::add_page_storage_commands(registry, store); !added) return added;
  // Every earlier failure has returned by now, so this status stands for the whole.
  return add_window_commands(registry, app);
}

}  // namespace neurovel
