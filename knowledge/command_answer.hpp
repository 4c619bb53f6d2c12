#pragma once
// What the knowledge commands share: a result as the shell's answer, and the
// registration of a table of task commands.

#include <initializer_list>
#include <string>
#include <utility>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "sidecar-kit/profile.hpp"

namespace thinkrel {

using core::json::OrderedJson;
using core::shell::Args;
using core::shell::CommandResult;
using sidecar_kit::Profile;

inline core::shell::CommandResult answer(core::Result<core::json::OrderedJson> result) {
  if (!result) return std::unexpected(result.error().message());
  return std::move(*result);
}

inline core::Status add_tasks(core::shell::CommandRegistry& registry,
                              std::initializer_list<std::pair<const char*, core::shell::Handler>> commands) {
  for (const auto& [name, handler] : commands)
    if (auto added = registry.add(name, core::shell::RunOn::task, handler); !added) return added;
  return {};
}

}  // namespace thinkrel
