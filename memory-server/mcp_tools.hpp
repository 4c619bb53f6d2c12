#pragma once
// The memory server's MCP tools: add_memory, search_memories and
// get_project_facts.

#include <vector>

#include "core/companion/mcp_endpoint.hpp"
#include "memory-server/services.hpp"

namespace neurovel {

std::vector<core::companion::McpTool> memory_tools(Services& services);

}  // namespace neurovel
