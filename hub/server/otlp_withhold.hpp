#pragma once
// What the vault hands an agent stays out of the agent's telemetry too. The
// agent's OTLP export can carry a vault tool's answer in three places:
//   - the raw Messages bodies (log events `api_request_body` and
//     `api_response_body`, attribute `body`): a request holds the whole
//     conversation, the `tool_result` blocks of the vault's calls included;
//   - a tool span of detailed tracing (`tool_name` of the call), whose
//     `new_context` is "[TOOL RESULT: <tool name>]\n<answer>";
//   - the next model request's span, whose `new_context` holds the turn's new
//     parts, "[TOOL RESULT: <tool_use id>]\n<answer>" among them, joined by
//     "\n\n---\n\n".
// An agent's call that writes a secret hands the vault its values in the
// call's input (`fields`): in the bodies' tool_use blocks and in the tool
// span's `tool_input`, "[TOOL INPUT: <tool name>]\n<input>".
// Before rows are stored, each such answer and value is replaced by the
// vault's marker (core/base/vault_replies); a body that cannot be read as
// JSON (the agent cuts long ones) and names a vault tool is replaced whole.
// Every other attribute stays as it came.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "hub/server/models.hpp"

namespace pellmoor::server::otlp {

// The tool_use ids of the vault's calls seen lately, across the requests of
// one intake: a model request's span may arrive in a later export than the
// tool span or the body that named its call. Holds the latest `capacity`.
class VaultCalls {
 public:
  explicit VaultCalls(std::size_t capacity = 4096) : capacity_(capacity) {}
  void remember(const std::string& id);
  bool contains(const std::string& id) const;

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> ids_;
  std::deque<std::string> order_;
};

// Learns the vault's calls that one row names, changing nothing.
void learn_vault_calls(const Json& payload, VaultCalls& calls);

// Learns the vault's calls the rows name, then withholds their answers and
// the values written.
void withhold_vault_replies(std::vector<HookEvent>& rows, VaultCalls& calls);

}  // namespace pellmoor::server::otlp
