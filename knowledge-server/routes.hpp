#pragma once
// The knowledge server's routes: documents, upload, git, inbox scan,
// search, tags, statistics, projects and health, each run on the worker
// pool; and its two MCP tools.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/companion/mcp_endpoint.hpp"
#include "core/companion/workers.hpp"
#include "core/net/router.hpp"
#include "knowledge-server/inbox.hpp"
#include "knowledge-server/store.hpp"
#include "knowledge-server/turns.hpp"

namespace thinkrel::knowledge {

// The upload's body cap; every other route takes at most core::net::kBodyLimit.
inline constexpr std::size_t kUploadLimit = 16 * 1024 * 1024;

struct Services {
  KnowledgeStore& store;
  Inbox& inbox;
  // One event per write (hook event type, payload); may be empty.
  std::function<void(std::string, core::json::Json)> report;
  std::chrono::milliseconds git_limit = std::chrono::minutes(5);
  // Where clones are made: the server's own folder, emptied at start.
  std::filesystem::path clones;
  // Searches, document lists and reads wait for one, up to the search's time.
  Turns turns;
};

// The routes, with their body caps; the caller adds the outer layers.
// Git imports and inbox scans run on `imports` (a bounded pool: a request
// that finds it full is answered 503), apart from the reads, searches and
// uploads on `workers`, which never wait on an import.
core::net::Router make_router(Services& services, core::companion::Workers& workers,
                              core::companion::Workers& imports);

// search_knowledge {query, limit, project} and get_document {id}.
std::vector<core::companion::McpTool> mcp_tools(Services& services);

}  // namespace thinkrel::knowledge
