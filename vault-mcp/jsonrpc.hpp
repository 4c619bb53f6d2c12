#pragma once
// MCP over newline-delimited JSON-RPC 2.0: the opening handshake and the
// answers to every later line. No I/O here; main.cpp moves the lines.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace lockmere_mcp {

inline constexpr std::string_view kProtocolVersion = "2025-03-26";

// The answer to the opening line, which must be an `initialize` request;
// otherwise why the session cannot start.
core::Result<std::string> answer_initialize(std::string_view line);

// The answer to a later line (one message or a batch); nothing for
// notifications and for responses from the client.
std::optional<std::string> answer(std::string_view line);

}  // namespace lockmere_mcp
