#pragma once
// The records the hub keeps, streams and sends, and their JSON forms.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace pellmoor::server {

using core::json::Json;
using core::json::OrderedJson;

// A hub event: one row of the `events` table, the data of a stream "event".
struct HookEvent {
  std::optional<std::int64_t> id;
  std::string source_app;
  std::string session_id;
  std::string hook_event_type;
  Json payload;
  std::optional<std::int64_t> timestamp;
  std::optional<std::string> model_name;
  std::optional<std::string> agent_id;
  std::optional<std::string> agent_type;

  // Read from POST bodies: the four required keys, then the five optional ones;
  // an optional key holding null counts as absent.
  static const core::json::RecordSchema<HookEvent>& schema();
};

struct BatchUpdate {
  std::string agent_id;
  std::string agent_type;
  std::vector<std::int64_t> event_ids;
};

struct GoalSubmittedMsg {
  std::string goal_id;
  std::string goal;
  std::optional<std::string> spec_id;
  Json payload;
};

struct BoardUpdateMsg {
  std::string action;
  std::string repo;
  std::int64_t issue_number = 0;
  std::string issue_title;
  std::string issue_body;
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::string html_url;
  std::string updated_at;
};

struct DrovelTask {
  std::string task_id;
  std::string status;
  std::string role;
  std::optional<std::string> vm_id;
  std::optional<std::string> spec_id;
  std::string title;
  Json payload;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

struct DrovelWorker {
  std::string vm_id;
  std::string role;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string status;
  std::optional<std::string> task_id;
  std::optional<std::string> model;
  std::int64_t last_seen = 0;
};

struct DrovelDispatch {
  std::string task_id;
  std::string title;
  std::string role;
  std::optional<std::string> spec_id;
  Json payload;
};

// The live-stream message kinds, in the order the protocol declares them.
struct ClearAll {};
struct WsMessage {
  std::variant<HookEvent, BatchUpdate, ClearAll, DrovelTask, DrovelWorker, GoalSubmittedMsg, BoardUpdateMsg> kind;
};

// Written directly (stream frames, dispatch bodies): keys in field order.
// `WsMessage` is {"type":...,"data":...}, a clear_all exactly {"type":"clear_all"}.
OrderedJson to_ordered_json(const HookEvent& record);
OrderedJson to_ordered_json(const BatchUpdate& record);
OrderedJson to_ordered_json(const GoalSubmittedMsg& record);
OrderedJson to_ordered_json(const BoardUpdateMsg& record);
OrderedJson to_ordered_json(const DrovelTask& record);
OrderedJson to_ordered_json(const DrovelWorker& record);
OrderedJson to_ordered_json(const DrovelDispatch& record);
OrderedJson to_ordered_json(const WsMessage& message);

// As generic values (replies that list records): keys in ascending byte order,
// the same keys present or null as in the direct form.
Json to_json(const HookEvent& record);
Json to_json(const BatchUpdate& record);
Json to_json(const GoalSubmittedMsg& record);
Json to_json(const BoardUpdateMsg& record);
Json to_json(const DrovelTask& record);
Json to_json(const DrovelWorker& record);
Json to_json(const DrovelDispatch& record);
Json to_json(const WsMessage& message);

}  // namespace pellmoor::server
