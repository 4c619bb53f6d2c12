/*
 * Carries one canvas command as plain data: cmd selects the work, and the optional members are
 * arguments whose presence is checked later, by command.
 */
#pragma once
// The request on canvas.sock.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace lockmere::canvas_ipc {

struct CanvasRequest {
  std::string cmd;
  std::optional<std::string> name;
  std::optional<std::string> field;
  std::optional<std::string> password;
  std::optional<std::string> text;
  std::optional<bool> more;
};

core::Result<CanvasRequest> parse_canvas_request(std::string_view text);

}  // namespace lockmere::canvas_ipc
