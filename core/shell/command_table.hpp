#pragma once
// An application's commands written as one table, added in one go.

#include <cstddef>
#include <vector>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace core::shell {

struct CommandEntry {
  const char* name;
  RunOn run_on;
  Handler handler;
  std::size_t body_limit = kCommandBodyLimit;
};

// Adds every entry, stopping at the first that cannot be added.
Status add_all(CommandRegistry& registry, const std::vector<CommandEntry>& entries);

}  // namespace core::shell
