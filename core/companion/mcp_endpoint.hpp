#pragma once
// MCP over HTTP for the companion servers, stateless: POST /mcp/ takes one
// JSON-RPC message and answers it; no session id is issued or needed, since
// the stdio bridge opens a connection per message and sends none.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/router.hpp"

namespace core::companion {

class Workers;

// A batch is answered for its first kMcpBatchMessages messages; every
// request past them, or past kMcpAnswerBytes of answer, gets a JSON-RPC
// error with its id instead of being run. A single reply over the byte
// bound is replaced by an error too.
inline constexpr std::size_t kMcpBatchMessages = 64;
inline constexpr std::size_t kMcpAnswerBytes = 32 * 1024 * 1024;

struct McpTool {
  std::string name;
  std::string description;
  core::json::Json input_schema;  // a JSON Schema object
  // Runs on a worker thread. A value is the tool's result, sent as one text
  // content holding it as JSON (a string value is sent as its text); an
  // error is a tool result with isError true and the error's text.
  std::function<Result<core::json::Json>(const core::json::Json& arguments)> call;
};

struct McpServerInfo {
  std::string name;     // "thinkrel", "neurovel"
  std::string version;
  std::string instructions;  // may be empty
};

// Adds POST /mcp/ (and /mcp) to `routes`: initialize, ping, tools/list,
// tools/call, notifications and client responses (202, no body), batches
// within the bounds above, JSON-RPC errors (-32700 parse and -32600 invalid request with status 400,
// -32601 unknown method, -32602 bad params). The reply is one "data: " line
// of text/event-stream per message when Accept names it, else one JSON body.
// GET answers 405 (the router's own). Tool calls run on `workers`, which
// must outlive the routes.
void add_mcp_routes(core::net::RouteSet& routes, Workers& workers, McpServerInfo info, std::vector<McpTool> tools);

}  // namespace core::companion
