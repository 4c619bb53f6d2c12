#pragma once
// What Neurovel's commands share: a JSON result as the shell's answer. The
// library builds as one unit of several files, so the name is one no file
// keeps for a helper of its own.

#include <string>
#include <utility>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"

namespace neurovel {

using core::json::OrderedJson;
using core::shell::Args;
using core::shell::CommandResult;

inline CommandResult json_answer_of(core::Result<OrderedJson> result) {
  if (!result) return std::unexpected(result.error().message());
  return std::move(*result);
}

}  // namespace neurovel
