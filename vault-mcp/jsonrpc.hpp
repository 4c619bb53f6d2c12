#pragma once
// MCP over newline-delimited JSON-RPC 2.0: the opening handshake and the
// answers to every later line. No I/O here; main.cpp moves the lines.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json_reader.hpp"
#include "vault-mcp/vault_client.hpp"

namespace lockmere_mcp {

inline constexpr std::string_view kProtocolVersion = "2025-03-26";

// The longest line read. The vault takes requests of up to 1 MiB; the
// JSON-RPC line that carries the largest of them, with its envelope and the
// escapes a client may write where we would not (up to six bytes for one),
// still fits, and a peer cannot make the server hold more than this.
inline constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;

// The answer to a line before the session has started. An `initialize`
// request starts it; a ping is due at any time, so it is answered and the
// session still waits for its `initialize`. Anything else is why the session
// cannot start.
struct Opening {
  std::string reply;
  bool started = false;
};
core::Result<Opening> answer_opening(std::string_view line);

// The answer to a later line (one message or a batch), the vault given
// `limit` to answer each tool call; nothing for notifications and for
// responses from the client.
std::optional<std::string> answer(std::string_view line, std::chrono::milliseconds limit = kReplyTimeLimit);
// The same for a line already read with core::json::parse_strict (or why it could not be).
std::optional<std::string> answer(const core::Result<core::json::Node>& line,
                                  std::chrono::milliseconds limit = kReplyTimeLimit);

// True when answering the read line needs the vault (it holds a tool call).
// The others are answered at once, so a ping is never queued behind calls
// that wait on a slow vault.
bool reaches_vault(const core::Result<core::json::Node>& line);

// The answer to a line that could not be read (too long): its id is unknown.
std::string answer_unread(const core::Error& why);

}  // namespace lockmere_mcp
