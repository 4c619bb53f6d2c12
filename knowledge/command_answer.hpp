#pragma once
// What the knowledge commands share: a result as the shell's answer.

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

}  // namespace thinkrel
