#pragma once
// Specifications and their tasks. Both are named outside by an 8-hex
// `hash_id`; a new task may block others (it joins their `blocked_by`), and
// completing it lifts that.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "memory-server/database.hpp"

namespace neurovel {

struct SpecDraft {
  std::string title;
  std::string description;
  std::string project;
  std::string spec_type;  // empty: "feature"
};

struct TaskDraft {
  std::string title;
  std::string description;
  std::int32_t priority = 3;
  std::vector<std::string> blocks;  // hash_ids of tasks this one blocks
};

// {"specs": [records]}, the most recently changed first; filters as given
// (none or empty: every project, every status).
Outcome<core::json::Json> list_specs(Connection& c, const std::optional<std::string>& project,
                                     const std::optional<std::string>& status);
// The record with its `tasks`; 404 for an unknown hash_id.
Outcome<core::json::Json> get_spec(Connection& c, const std::string& hash_id);
// The new record; 422 for an unknown type.
Outcome<core::json::Json> create_spec(Connection& c, const SpecDraft& draft);
// The changed record; 404, or 422 for an unknown status.
Outcome<core::json::Json> set_spec_status(Connection& c, const std::string& hash_id, const std::string& status);
// The new task; 404 for an unknown spec, 422 for a priority outside 1..5 or
// a block naming no task.
Outcome<core::json::Json> add_task(Connection& c, const std::string& spec_hash_id, const TaskDraft& draft);
// The completed task; 404 for an unknown one.
Outcome<core::json::Json> complete_task(Connection& c, const std::string& hash_id, const std::string& notes);

}  // namespace neurovel
