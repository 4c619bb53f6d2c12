/*
 * Registers a table's commands in order; entries added before a failure stay registered, and that
 * failure is returned.
 */
#include "core/shell/command_table.hpp"

namespace core::shell {

Status add_all(CommandRegistry& registry, const std::vector<CommandEntry>& entries) {
  for (const auto& entry : entries)
    if (auto added = registry.add(entry.name, entry.run_on, entry.handler, entry.body_limit); !added) return added;
  return {};
}

}  // namespace core::shell
