/*
 * Turns the hub's records and live messages into JSON, and names the members by which a HookEvent
 * is described to the JSON reader. The to_ordered_json and to_json overloads both go through the
 * write templates, so the two forms carry the same members and differ only in key order. A
 * WsMessage is written by visiting the record it holds and wrapping it with its type name. Nothing
 * here keeps state except the schema, which is built once.
 */
#include "hub/server/models.hpp"

#include <type_traits>

namespace pellmoor::server {
namespace {

// One writer per record serves both forms: an ordered object keeps the order
// in which keys are put, a plain one sorts them.
template <class J, class V>
void put_if_present(J& o, const char* key, const std::optional<V>& v) {
  // An empty optional leaves the key out, where put_or_null below writes it as null; a reader can
  // tell the two apart, so changing one for the other changes the format.
  if (v) o[key] = *v;
}

// For members that readers can count on finding, with null for no value.
template <class J, class V>
void put_or_null(J& o, const char* key, const std::optional<V>& v) {
  if (v) o[key] = *v;
  else o[key] = nullptr;
}

// The id is missing until the store has assigned one, so an event written before its insert has no
// "id" key.
template <class J>
J write(const HookEvent& e) {
  J o = J::object();
  put_if_present(o, "id", e.id);
  o["source_app"] = e.source_app;
  o["session_id"] = e.session_id;
  o["hook_event_type"] = e.hook_event_type;
  // Written even when null: event_text.cpp looks for "payload":null in this text and puts the
  // stored payload in its place. The payload is a plain Json, so its own keys come out sorted even
  // in the ordered form.
  o["payload"] = J(e.payload);
  put_if_present(o, "timestamp", e.timestamp);
  put_if_present(o, "model_name", e.model_name);
  put_if_present(o, "agent_id", e.agent_id);
  put_if_present(o, "agent_type", e.agent_type);
  return o;
}

template <class J>
J write(const BatchUpdate& b) {
  J o = J::object();
  o["agent_id"] = b.agent_id;
  o["agent_type"] = b.agent_type;
  o["event_ids"] = b.event_ids;
  return o;
}

template <class J>
J write(const GoalSubmittedMsg& g) {
  J o = J::object();
  o["goal_id"] = g.goal_id;
  o["goal"] = g.goal;
  // Null when absent, whereas DrovelDispatch leaves its spec_id out.
  put_or_null(o, "spec_id", g.spec_id);
  o["payload"] = J(g.payload);
  return o;
}

template <class J>
J write(const BoardUpdateMsg& b) {
  J o = J::object();
  o["action"] = b.action;
  o["repo"] = b.repo;
  o["issue_number"] = b.issue_number;
  o["issue_title"] = b.issue_title;
  o["issue_body"] = b.issue_body;
  o["labels"] = b.labels;
  o["assignees"] = b.assignees;
  o["html_url"] = b.html_url;
  o["updated_at"] = b.updated_at;
  return o;
}

template <class J>
J write(const DrovelTask& t) {
  J o = J::object();
  o["task_id"] = t.task_id;
  o["status"] = t.status;
  o["role"] = t.role;
  // A task without a VM or a spec still shows both keys, as null.
  put_or_null(o, "vm_id", t.vm_id);
  put_or_null(o, "spec_id", t.spec_id);
  o["title"] = t.title;
  o["payload"] = J(t.payload);
  o["created_at"] = t.created_at;
  o["updated_at"] = t.updated_at;
  return o;
}

// Unlike a task, a worker leaves out what it does not have: port, task_id and model are missing
// rather than null.
template <class J>
J write(const DrovelWorker& w) {
  J o = J::object();
  o["vm_id"] = w.vm_id;
  o["role"] = w.role;
  o["host"] = w.host;
  put_if_present(o, "port", w.port);
  o["status"] = w.status;
  put_if_present(o, "task_id", w.task_id);
  put_if_present(o, "model", w.model);
  o["last_seen"] = w.last_seen;
  return o;
}

// The one record here without a kind_name, so it is written on its own and not as a live message.
template <class J>
J write(const DrovelDispatch& d) {
  J o = J::object();
  o["task_id"] = d.task_id;
  o["title"] = d.title;
  o["role"] = d.role;
  put_if_present(o, "spec_id", d.spec_id);
  o["payload"] = J(d.payload);
  return o;
}

// The "type" text of each live message, chosen by overload at compile time. A new kind in
// WsMessage needs an overload here and a write of its own, or the visit below does not compile.
constexpr const char* kind_name(const HookEvent&) { return "event"; }
constexpr const char* kind_name(const BatchUpdate&) { return "batch_update"; }
constexpr const char* kind_name(const ClearAll&) { return "clear_all"; }
constexpr const char* kind_name(const DrovelTask&) { return "drovel_task_update"; }
constexpr const char* kind_name(const DrovelWorker&) { return "worker_update"; }
constexpr const char* kind_name(const GoalSubmittedMsg&) { return "goal.submitted"; }
constexpr const char* kind_name(const BoardUpdateMsg&) { return "board_update"; }

// Writes {"type":"event","data":{...}}, with "type" first in the ordered form; the sorted form
// puts "data" first.
template <class J>
J write(const WsMessage& m) {
  return std::visit(
      [](const auto& data) {
        J o = J::object();
        o["type"] = kind_name(data);
        // ClearAll carries nothing and has no write, so its message is just {"type":"clear_all"}.
        // The test must be made at compile time, or the call would be compiled for ClearAll too.
        if constexpr (!std::is_same_v<std::decay_t<decltype(data)>, ClearAll>) o["data"] = write<J>(data);
        return o;
      },
      m.kind);
}

}  // namespace

const core::json::RecordSchema<HookEvent>& HookEvent::schema() {
  using core::json::field;
  using T = HookEvent;
  // Lists the same nine keys as write(HookEvent). A member added to one of them must be added to
  // the other, or it is lost between reading and writing. The static is built at the first call
  // and shared by later ones.
  static const core::json::RecordSchema<T> s{"HookEvent",
                                             {field("id", &T::id),
                                              field("source_app", &T::source_app),
                                              field("session_id", &T::session_id),
                                              field("hook_event_type", &T::hook_event_type),
                                              field("payload", &T::payload),
                                              field("timestamp", &T::timestamp),
                                              field("model_name", &T::model_name),
                                              field("agent_id", &T::agent_id),
                                              field("agent_type", &T::agent_type)}};
  return s;
}

// Keys in the order the writers put them, as the live-stream frames need.
OrderedJson to_ordered_json(const HookEvent& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const BatchUpdate& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const GoalSubmittedMsg& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const BoardUpdateMsg& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const DrovelTask& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const DrovelWorker& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const DrovelDispatch& record) { return write<OrderedJson>(record); }
OrderedJson to_ordered_json(const WsMessage& message) { return write<OrderedJson>(message); }

// Keys in ascending order, as the record lists need.
Json to_json(const HookEvent& record) { return write<Json>(record); }
Json to_json(const BatchUpdate& record) { return write<Json>(record); }
Json to_json(const GoalSubmittedMsg& record) { return write<Json>(record); }
Json to_json(const BoardUpdateMsg& record) { return write<Json>(record); }
Json to_json(const DrovelTask& record) { return write<Json>(record); }
Json to_json(const DrovelWorker& record) { return write<Json>(record); }
Json to_json(const DrovelDispatch& record) { return write<Json>(record); }
Json to_json(const WsMessage& message) { return write<Json>(message); }

}  // namespace pellmoor::server
