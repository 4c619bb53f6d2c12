/*
 * Pins down the exact JSON text of the hub's records, first as written and then, for HookEvent, as
 * read. Two writers are compared: to_ordered_json puts members in field order, to_json sorts them
 * by key. Small builders supply the sample records that the writer tests, the stream message test
 * and the round trip share. On the reading side, read_event turns both success and failure into
 * one string, so a table of input and expected text covers values, defaults and error messages
 * alike. The last test feeds the writer's output back to the reader and expects the same text
 * again.
 */
#include "hub/server/models.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmoor::server {
namespace {

using core::json::compact;

// Payload keys given out of order: both forms must write them sorted.
Json sample_payload() { return Json::parse(R"({"zeta":[true,null],"alpha":{"n":-1}})"); }

// Sets the optional members too, so that the full order of keys shows in the output. Designated
// initialisers must follow the declared order of the fields, so a field moved in the struct has to
// move here as well.
HookEvent full_event() {
  return HookEvent{.id = 7,
                   .source_app = "canvas",
                   .session_id = "s1",
                   .hook_event_type = "task.created",
                   .payload = sample_payload(),
                   .timestamp = 1700000000123,
                   .model_name = "m",
                   .agent_id = "ag",
                   .agent_type = "hitl_response"};
}

// Leaves id, timestamp, agent_id and agent_type unset but gives model_name an empty text, to show
// that unset members are dropped while empty ones are written. The null payload is a JSON value of
// its own and is written too.
HookEvent bare_event() {
  return HookEvent{.source_app = "a", .session_id = "", .hook_event_type = "x", .payload = nullptr, .model_name = ""};
}

// Leaves vm_id and spec_id unset. Unlike the unset members of an event, these are written as null.
DrovelTask bare_task() {
  return DrovelTask{.task_id = "t1", .status = "created", .role = "", .title = "", .payload = nullptr,
                    .created_at = 5, .updated_at = 6};
}

// Port 65535 is the largest value 16 bits can hold, so a writer that narrowed it or treated it as
// signed would show a different number.
DrovelWorker full_worker() {
  return DrovelWorker{.vm_id = "vm1", .role = "coder", .host = "10.0.0.2", .port = 65535, .status = "busy",
                      .task_id = "t1", .model = "big", .last_seen = 9};
}

// Uses the edges of the record: a negative issue number, an empty body and two empty lists, which
// must come out as -3, "" and [] and not be left out.
BoardUpdateMsg board() {
  return BoardUpdateMsg{.action = "opened", .repo = "r", .issue_number = -3, .issue_title = "T", .issue_body = "",
                        .labels = {}, .assignees = {}, .html_url = "u", .updated_at = "2026-01-02T03:04:05Z"};
}

// Holds the text already written and not the record, because the records are of different types
// and could not otherwise share one table. The label tells which row failed.
struct WriteCase {
  std::string label;
  std::string written;
  std::string expected;
};

// Records differ in how they write an unset optional. Events, workers and dispatches leave the key
// out; goals and tasks write it as null. A set but empty text is written in either case, as the
// dispatch with spec_id "" shows. Whoever changes one writer should not carry its rule over to
// another.
TEST(RecordWriters, ExactCompactText) {
  // The sample payload is parsed with zeta before alpha, yet both forms of the full event show
  // alpha first: field order holds for the record's own members, not for the keys inside a
  // payload.
  const std::vector<WriteCase> cases = {
      {"event, every field", compact(to_ordered_json(full_event())),
       R"({"id":7,"source_app":"canvas","session_id":"s1","hook_event_type":"task.created",)"
       R"("payload":{"alpha":{"n":-1},"zeta":[true,null]},"timestamp":1700000000123,"model_name":"m",)"
       R"("agent_id":"ag","agent_type":"hitl_response"})"},
      {"event, sorted", compact(to_json(full_event())),
       R"({"agent_id":"ag","agent_type":"hitl_response","hook_event_type":"task.created","id":7,)"
       R"("model_name":"m","payload":{"alpha":{"n":-1},"zeta":[true,null]},"session_id":"s1",)"
       R"("source_app":"canvas","timestamp":1700000000123})"},
      {"event without id and timestamp, empty model name kept", compact(to_ordered_json(bare_event())),
       R"({"source_app":"a","session_id":"","hook_event_type":"x","payload":null,"model_name":""})"},
      {"batch update", compact(to_ordered_json(BatchUpdate{.agent_id = "a", .agent_type = "t", .event_ids = {3, -1}})),
       R"({"agent_id":"a","agent_type":"t","event_ids":[3,-1]})"},
      {"batch update without ids", compact(to_ordered_json(BatchUpdate{.agent_id = "a", .agent_type = "t"})),
       R"({"agent_id":"a","agent_type":"t","event_ids":[]})"},
      {"goal without spec", compact(to_ordered_json(GoalSubmittedMsg{.goal_id = "g1", .goal = "ship", .payload = 4})),
       R"({"goal_id":"g1","goal":"ship","spec_id":null,"payload":4})"},
      {"goal with spec",
       compact(to_ordered_json(GoalSubmittedMsg{.goal_id = "g1", .goal = "ship", .spec_id = "s", .payload = "p"})),
       R"({"goal_id":"g1","goal":"ship","spec_id":"s","payload":"p"})"},
      {"board update, negative number and empty lists", compact(to_ordered_json(board())),
       R"({"action":"opened","repo":"r","issue_number":-3,"issue_title":"T","issue_body":"","labels":[],)"
       R"("assignees":[],"html_url":"u","updated_at":"2026-01-02T03:04:05Z"})"},
      {"task without machine or spec", compact(to_ordered_json(bare_task())),
       R"({"task_id":"t1","status":"created","role":"","vm_id":null,"spec_id":null,"title":"","payload":null,)"
       R"("created_at":5,"updated_at":6})"},
      {"task without machine or spec, sorted", compact(to_json(bare_task())),
       R"({"created_at":5,"payload":null,"role":"","spec_id":null,"status":"created","task_id":"t1","title":"",)"
       R"("updated_at":6,"vm_id":null})"},
      {"worker, every field", compact(to_ordered_json(full_worker())),
       R"({"vm_id":"vm1","role":"coder","host":"10.0.0.2","port":65535,"status":"busy","task_id":"t1",)"
       R"("model":"big","last_seen":9})"},
      {"worker without port, task or model",
       compact(to_ordered_json(DrovelWorker{.vm_id = "vm1", .role = "r", .host = "", .status = "idle", .last_seen = 1})),
       R"({"vm_id":"vm1","role":"r","host":"","status":"idle","last_seen":1})"},
      {"worker without port, task or model, sorted",
       compact(to_json(DrovelWorker{.vm_id = "vm1", .role = "r", .host = "", .status = "idle", .last_seen = 1})),
       R"({"host":"","last_seen":1,"role":"r","status":"idle","vm_id":"vm1"})"},
      {"dispatch without spec",
       compact(to_ordered_json(DrovelDispatch{.task_id = "t", .title = "x", .role = "r", .payload = Json::array()})),
       R"({"task_id":"t","title":"x","role":"r","payload":[]})"},
      {"dispatch with spec",
       compact(to_ordered_json(DrovelDispatch{.task_id = "t", .title = "x", .role = "r", .spec_id = "", .payload = 1})),
       R"({"task_id":"t","title":"x","role":"r","spec_id":"","payload":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.label;
}

// A message is framed as a type and a data member, with the type chosen by the kind of record it
// holds. The record inside data is written by the same rules as when it stands alone, so a task
// keeps its nulls and a worker drops its unset members. ClearAll carries nothing and gets no data
// key at all.
TEST(RecordWriters, StreamMessageOfEveryKind) {
  // The inner braces build a WsMessage from the record, which selects the kind. The type names do
  // not follow one pattern: goal.submitted has a dot where the others use underscores, so they
  // cannot be derived from each other.
  const std::vector<std::pair<WsMessage, std::string>> cases = {
      {{bare_event()},
       R"({"type":"event","data":{"source_app":"a","session_id":"","hook_event_type":"x","payload":null,"model_name":""}})"},
      {{BatchUpdate{.agent_id = "a", .agent_type = "t", .event_ids = {1}}},
       R"({"type":"batch_update","data":{"agent_id":"a","agent_type":"t","event_ids":[1]}})"},
      {{ClearAll{}}, R"({"type":"clear_all"})"},
      {{bare_task()},
       R"({"type":"drovel_task_update","data":{"task_id":"t1","status":"created","role":"","vm_id":null,)"
       R"("spec_id":null,"title":"","payload":null,"created_at":5,"updated_at":6}})"},
      {{DrovelWorker{.vm_id = "v", .role = "r", .host = "h", .status = "idle", .last_seen = 2}},
       R"({"type":"worker_update","data":{"vm_id":"v","role":"r","host":"h","status":"idle","last_seen":2}})"},
      {{GoalSubmittedMsg{.goal_id = "g", .goal = "x", .payload = nullptr}},
       R"({"type":"goal.submitted","data":{"goal_id":"g","goal":"x","spec_id":null,"payload":null}})"},
      {{board()},
       R"({"type":"board_update","data":{"action":"opened","repo":"r","issue_number":-3,"issue_title":"T",)"
       R"("issue_body":"","labels":[],"assignees":[],"html_url":"u","updated_at":"2026-01-02T03:04:05Z"}})"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(compact(to_ordered_json(message)), expected);

  // The generic form sorts the frame's own keys too, and leaves clear_all bare.
  EXPECT_EQ(compact(to_json(WsMessage{GoalSubmittedMsg{.goal_id = "g", .goal = "x", .payload = 1}})),
            R"({"data":{"goal":"x","goal_id":"g","payload":1,"spec_id":null},"type":"goal.submitted"})");
  EXPECT_EQ(compact(to_json(WsMessage{ClearAll{}})), R"({"type":"clear_all"})");
}

// Reads `text` as a HookEvent; the event as written in field order, or the error text.
std::string read_event(std::string_view text) {
  // Parsing and reading are separate steps with separate errors. The prefix marks text that is not
  // JSON at all, apart from valid JSON that does not fit a HookEvent.
  auto node = core::json::parse_strict(text);
  if (!node) return "syntax: " + node.error().message();
  auto event = core::json::read_as<HookEvent>(*node);
  // Writing the event back makes defaults visible: a member that was absent or null in the input
  // is simply missing from the result.
  return event ? compact(to_ordered_json(*event)) : event.error().message();
}

// A required key must be present, but what null means depends on the field: payload takes it as
// its value, session_id refuses it as no string, and an optional field treats it as absent.
TEST(HookEventReader, FieldsDefaultsAndErrors) {
  // Columns count from 1 and point at the last character read. In {"source_app":5 the 5 is
  // character 15, so the wrong type is reported at column 15; a missing key is noticed only at the
  // closing brace, hence column 2 for {}. A duplicate is reported after its second value, at
  // column 51. Integers must fit 64 signed bits: the lowest, -9223372036854775808, is read, while
  // 9223372036854775808 is one too many. In an array the position stands in for the field name, as
  // in "1: invalid type".
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The four required keys, in any order; unknown keys skipped whatever they hold.
      {R"({"payload":{"b":1,"a":2},"hook_event_type":"x","session_id":"","source_app":"a","cwd":{"deep":[1]}})",
       R"({"source_app":"a","session_id":"","hook_event_type":"x","payload":{"a":2,"b":1}})"},
      {R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":null})",
       R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":null})"},
      // Optional keys holding null count as absent; present empty text stays.
      {R"({"id":null,"source_app":"a","session_id":"s","hook_event_type":"x","payload":1,"timestamp":null,)"
       R"("model_name":"","agent_id":null,"agent_type":null})",
       R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":1,"model_name":""})"},
      {R"({"id":-9223372036854775808,"source_app":"a","session_id":"s","hook_event_type":"x","payload":[],)"
       R"("timestamp":-1,"agent_id":"d","agent_type":"t"})",
       R"({"id":-9223372036854775808,"source_app":"a","session_id":"s","hook_event_type":"x","payload":[],)"
       R"("timestamp":-1,"agent_id":"d","agent_type":"t"})"},
      // Missing keys are named in field order.
      {R"({"source_app":"a","session_id":"s","hook_event_type":"x"})",
       "missing field `payload` at line 1 column 57"},
      {R"({"payload":1,"hook_event_type":"x","session_id":"s"})", "missing field `source_app` at line 1 column 52"},
      {R"({"payload":1,"source_app":"a"})", "missing field `session_id` at line 1 column 30"},
      {"{}", "missing field `source_app` at line 1 column 2"},
      {R"({"source_app":"a","session_id":"s","source_app":"b","hook_event_type":"x","payload":1})",
       "duplicate field `source_app` at line 1 column 51"},
      {R"({"source_app":5,"session_id":"s","hook_event_type":"x","payload":1})",
       "source_app: invalid type: integer `5`, expected a string at line 1 column 15"},
      {R"({"source_app":"a","session_id":null,"hook_event_type":"x","payload":1})",
       "session_id: invalid type: null, expected a string at line 1 column 35"},
      {R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":1,"timestamp":"1"})",
       "timestamp: invalid type: string \"1\", expected i64 at line 1 column 84"},
      {R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":1,"timestamp":1.0})",
       "timestamp: invalid type: floating point `1.0`, expected i64 at line 1 column 84"},
      {R"({"id":9223372036854775808,"source_app":"a","session_id":"s","hook_event_type":"x","payload":1})",
       "id: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 25"},
      // Arrays are read by position, all nine elements needed.
      {R"([null,"a","s","x",{"k":1},null,null,null,null])",
       R"({"source_app":"a","session_id":"s","hook_event_type":"x","payload":{"k":1}})"},
      {R"([3,"a","s","x",null,4,"m","d","t"])",
       R"({"id":3,"source_app":"a","session_id":"s","hook_event_type":"x","payload":null,"timestamp":4,)"
       R"("model_name":"m","agent_id":"d","agent_type":"t"})"},
      {R"([null,"a","s","x",1,null,null,null])", "invalid length 8, expected struct HookEvent with 9 elements at line 1 column 35"},
      {R"([null,5,"s","x",1,null,null,null,null])",
       "1: invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"("event")", "invalid type: string \"event\", expected struct HookEvent at line 1 column 7"},
  };
  // The input is printed on a mismatch, since the rows carry no label.
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_event(text), expected) << text;
}

// Covers both ends, an event with its optional members set and one with nearly all of them unset.
// Unset members must come back unset and the empty model name must stay empty, or the second text
// would differ from the first.
TEST(HookEventReader, ReadsBackWhatTheWriterWrote) {
  for (const HookEvent& e : {full_event(), bare_event()}) {
    const std::string text = compact(to_ordered_json(e));
    // Text and result can be compared directly because the writer has already put the payload's
    // keys in sorted order.
    EXPECT_EQ(read_event(text), text);
  }
}

}  // namespace
}  // namespace pellmoor::server
