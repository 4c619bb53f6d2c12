#pragma once
// What Neurovel's commands share: a result as the shell's answer.

#include <string>
#include <utility>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"

namespace neurovel {

using core::json::OrderedJson;
using core::shell::Args;
using core::shell::CommandResult;

inline CommandResult answer(core::Result<OrderedJson> result) {
  if (!result) return std::unexpected(result.error().message());
  return std::move(*result);
}

}  // namespace neurovel
