#pragma once
// What the routes and the MCP tools work with.

#include <functional>
#include <string>

#include "core/base/json.hpp"
#include "memory-server/database.hpp"
#include "memory-server/embedding.hpp"
#include "memory-server/pipeline.hpp"

namespace neurovel {

struct Services {
  Database& db;
  Pipeline& pipeline;
  EmbeddingState& embedding;
  std::string embedding_backend;  // EMBEDDING_BACKEND, reported by /stats
  // Told of every write (an event type and its record), for the hub.
  std::function<void(const std::string& event_type, const core::json::Json& payload)> wrote;
};

}  // namespace neurovel
