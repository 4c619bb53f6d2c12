#include "memory/commands.hpp"

namespace neurovel {

core::Status register_commands(core::shell::CommandRegistry& registry, const App& app) {
  for (const auto& group : {local_commands(app), request_commands(app), postgres_commands(app),
                            service_commands(app)})
    if (auto added = core::shell::add_all(registry, group); !added) return added;
  return add_window_commands(registry, app);
}

}  // namespace neurovel
