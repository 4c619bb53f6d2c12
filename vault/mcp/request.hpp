#pragma once
// The request on mcp.sock: `cmd` and the optional keys its commands read.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "vault/mcp/protocol.hpp"

namespace lockmere::mcp {

struct McpRequest {
  std::string cmd;
  std::optional<std::string> name;
  std::optional<std::string> field;
  std::optional<std::string> cwd;
  std::optional<std::string> kind;
  std::optional<TextMap> fields;
  std::optional<std::string> notes;
  std::optional<std::string> icon;
};

// One JSON object, white space around it allowed; the reader's message on failure.
core::Result<McpRequest> parse_mcp_request(std::string_view text);

}  // namespace lockmere::mcp
