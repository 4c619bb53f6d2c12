/*
 * Maps HTTP requests to database functions and their outcomes to JSON replies. A handler with a
 * query or body reads it first and returns the reader's error reply unchanged. It then calls one
 * function through s.db.run, and the Outcome becomes a response with either the success status or
 * the fault's own. Handlers that use s.db.run are wrapped in offload, so their waiting happens on
 * the workers. The handlers hold the Services by reference, so it must outlive the returned set.
 */
#include "memory-server/routes.hpp"

#include "core/base/vault_replies.hpp"
#include "core/net/request_reading.hpp"
#include "memory-server/captures.hpp"
#include "memory-server/memories.hpp"
#include "memory-server/requests.hpp"
#include "memory-server/specs.hpp"

namespace neurovel {

using core::json::Json;
using core::net::Request;
using core::net::Response;

namespace {

Response json_answer(int status, const Json& value) { return Response::json(status, core::json::compact(value)); }

Response fault_answer(const Fault& f) { return json_answer(f.status, Json{{"error", f.message}}); }

// The value with `status`, or the fault's own.
Response answer(const Outcome<Json>& outcome, int status = 200) {
  return outcome ? json_answer(status, *outcome) : fault_answer(outcome.error());
}

// A write's answer; the hub hears of it when it succeeded.
Response written(Services& s, const char* event_type, const Outcome<Json>& outcome, int status = 200) {
  // Reached after db.run has returned, so a refused or failed write is not reported; an unset
  // s.wrote is skipped.
  if (outcome && s.wrote) s.wrote(event_type, *outcome);
  return answer(outcome, status);
}

// The route's path parameter (always there: the pattern names it).
std::string param(const Request& req, std::string_view name) {
  const std::string* value = req.param(name);
  return value ? *value : std::string();
}

}  // namespace

core::net::RouteSet memory_routes(Services& s, core::companion::Workers& workers) {
  using core::companion::offload;
  core::net::RouteSet set;

  set.route("GET", "/health", [&s](Request&) {
    // Still 200 with status ok when the database is not reached, as the server may start before
    // it.
    return json_answer(200, Json{{"status", "ok"}, {"database", s.db.reached() ? "reached" : "not reached"}});
  });

  set.route_async("GET", "/memories", offload(workers, [&s](Request& req) {
    auto q = core::net::read_query<MemoriesQuery>(req);
    if (!q) return q.error();
    // Filled by position, in the order of MemoryFilter's fields; answer_bytes keeps its default. A
    // limit of 5000 becomes 1000 and a missing one 50, where the MCP tool refuses anything over
    // 100.
    MemoryFilter f{q->project, q->memory_type, q->search, q->include_superseded.value_or(false),
                   std::min<std::uint32_t>(q->limit.value_or(50), 1000), q->offset.value_or(0)};
    return answer(s.db.run([&](Connection& c) { return list_memories(c, f); }));
  }));

  set.route_async("DELETE", "/memories/{id}", offload(workers, [&s](Request& req) {
    std::string id = param(req, "id");
    return written(s, "MemoryDeleted", s.db.run([&](Connection& c) { return delete_memory(c, id); }));
  }));

  set.route_async("GET", "/stats", offload(workers, [&s](Request&) {
    auto counts = s.db.run([](Connection& c) { return memory_counts(c); });
    // Added only to counts that were read; a fault goes out with its own status.
    if (counts) {
      (*counts)["embedding_backend"] = s.embedding_backend;
      (*counts)["db_backend"] = "postgres";
    }
    return answer(counts);
  }));

  set.route_async("GET", "/projects", offload(workers, [&s](Request&) {
    auto names = s.db.run([](Connection& c) { return project_names(c); });
    // The array is wrapped under projects; a fault passes through as it is.
    return answer(names ? Outcome<Json>(Json{{"projects", *names}}) : std::unexpected(names.error()));
  }));

  set.route_async("GET", "/project-facts", offload(workers, [&s](Request& req) {
    auto q = core::net::read_query<FactsQuery>(req);
    if (!q) return q.error();
    // A missing format counts as markdown. This refusal is 422, unlike the 400 for a query that
    // does not fit its table.
    if (q->format && *q->format != "markdown")
      return fault_answer({422, "format: only \"markdown\" is offered"});
    std::string project = q->project.value_or("");
    auto facts = s.db.run([&](Connection& c) { return project_facts(c, project); });
    if (!facts) return fault_answer(facts.error());
    return json_answer(200, Json{{"project", project}, {"format", "markdown"}, {"content", *facts}});
  }));

  set.route("GET", "/embedding-status", [&s](Request&) { return json_answer(200, s.embedding.status()); });
  // Refused with 501 on every call; the text comes from the embedding state.
  set.route("POST", "/download-embedding",
            [&s](Request&) { return fault_answer({501, s.embedding.refuse_download()}); });

  set.route_async("GET", "/pipeline/status", offload(workers, [&s](Request&) {
    return answer(s.db.run([](Connection& c) { return pipeline_status(c); }));
  }));

  set.route_async("POST", "/capture", offload(workers, [&s](Request& req) {
    auto body = core::net::read_json_value(req);
    if (!body) return body.error();
    // Checked before the body is changed or stored: an array or a number is valid JSON but no hook
    // input.
    if (!body->is_object()) return fault_answer({422, "a capture is the hook's input: a JSON object"});
    // Whatever hook sent it, a value the vault handed the agent is not kept.
    core::vault_replies::withhold(*body);
    auto stored = s.db.run([&](Connection& c) { return store_capture(c, *body); });
    // The wake must follow the store: the pipeline does not poll, so one woken too early could
    // find nothing and leave the capture until the next wake. The memory made from it is reported
    // from the pipeline's thread, so this route reports nothing itself.
    if (stored) s.pipeline.wake();
    return answer(stored);
  }));

  set.route_async("GET", "/specs", offload(workers, [&s](Request& req) {
    auto q = core::net::read_query<SpecsQuery>(req);
    if (!q) return q.error();
    return answer(s.db.run([&](Connection& c) { return list_specs(c, q->project, q->status); }));
  }));

  set.route_async("GET", "/specs/{hash}", offload(workers, [&s](Request& req) {
    std::string hash = param(req, "hash");
    return answer(s.db.run([&](Connection& c) { return get_spec(c, hash); }));
  }));

  set.route_async("POST", "/specs", offload(workers, [&s](Request& req) {
    auto b = core::net::read_json<SpecBody>(req);
    if (!b) return b.error();
    SpecDraft d{b->title, b->description, b->project, b->spec_type};
    // 201 is used on success alone; a refusal keeps the fault's status.
    return written(s, "SpecCreated", s.db.run([&](Connection& c) { return create_spec(c, d); }), 201);
  }));

  set.route_async("PATCH", "/specs/{hash}", offload(workers, [&s](Request& req) {
    auto b = core::net::read_json<StatusBody>(req);
    if (!b) return b.error();
    std::string hash = param(req, "hash");
    return written(s, "SpecUpdated", s.db.run([&](Connection& c) { return set_spec_status(c, hash, b->status); }));
  }));

  set.route_async("POST", "/specs/{hash}/tasks", offload(workers, [&s](Request& req) {
    auto b = core::net::read_json<TaskBody>(req);
    if (!b) return b.error();
    // Without blocks the task gets an empty list.
    TaskDraft d{b->title, b->description, b->priority, b->blocks.value_or(std::vector<std::string>{})};
    std::string hash = param(req, "hash");
    return written(s, "TaskAdded", s.db.run([&](Connection& c) { return add_task(c, hash, d); }), 201);
  }));

  set.route_async("POST", "/tasks/{hash}/complete", offload(workers, [&s](Request& req) {
    auto b = core::net::read_json<CompleteBody>(req);
    if (!b) return b.error();
    // Here the hash comes from the task's path, not from a spec's.
    std::string hash = param(req, "hash");
    return written(s, "TaskCompleted", s.db.run([&](Connection& c) { return complete_task(c, hash, b->notes); }));
  }));

  return set;
}

}  // namespace neurovel
