#pragma once
// A step's outcome as a command's answer: its value, or null for a step
// that yields nothing; a failure answers its outermost text.

#include <expected>
#include <utility>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"

namespace core::shell {

inline CommandResult answer(const Status& status) {
  if (!status) return std::unexpected(status.error().message());
  return nullptr;
}

inline CommandResult answer(Result<json::OrderedJson> result) {
  if (!result) return std::unexpected(result.error().message());
  return std::move(*result);
}

}  // namespace core::shell
