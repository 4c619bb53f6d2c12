// The commands that make one request to the memory server each: memories,
// statistics, projects and their facts, the embedding model and the
// pipeline, specifications and tasks. Each answers the server's JSON
// unchanged whatever its status (get_project_facts its `content`), or the
// failing step's text. Arguments are read in the table's order, so the
// first bad one is named and nothing is sent; identifiers go out as one
// path segment each.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/net/percent.hpp"
#include "memory/command_answer.hpp"
#include "memory/commands.hpp"
#include "memory/postgres.hpp"
#include "sidecar-kit/api_client.hpp"

namespace neurovel {
namespace {

namespace api = sidecar_kit::api;
using core::net::path_segment;
using sidecar_kit::Profile;
using Query = std::vector<std::pair<std::string, std::string>>;

// The request procedure: port and token read now, the query after "?", a
// compact JSON body when there is one.
CommandResult server_request_of(const Profile& profile, const char* method, std::string path,
                                const Query& query = {}, std::optional<OrderedJson> body = std::nullopt) {
  // An empty query leaves the path without a "?". With limit 50 and offset 0, get_memories ends up
  // asking for "/memories?limit=50&offset=0". The names and values are encoded here, so callers
  // must pass them raw.
  if (!query.empty()) path += "?" + core::net::form_encode(query);
  auto req = api::server_request(profile, method, path, profile.read_timeout);
  // An absent body sends no Content-Type either, which is how the bodiless POST of
  // download_embedding_model goes out.
  if (body) {
    req.header("Content-Type", "application/json");
    req.body = core::json::compact(*body);
  }
  return core::shell::answer(api::call(profile, req));
}

// Reads the arguments of `keys` in order into `out`, stopping at the first
// that fails.
std::optional<std::string> read_texts(const Args& args, std::initializer_list<const char*> keys,
                                      std::vector<std::string>& out) {
  // Values are appended in key order, so a caller finds each one at its key's position in the
  // list. The return is inverted from the usual: a text means failure and nullopt means all were
  // read. After a failure `out` holds the values before the bad one.
  for (const char* key : keys) {
    auto value = args.required<std::string>(key);
    if (!value) return value.error();
    out.push_back(std::move(*value));
  }
  return std::nullopt;
}

// Takes four optional filters and two paging numbers. Each read has two layers: the outer one
// fails on a bad argument and ends the command, the inner one is empty when the argument was not
// given.
CommandResult get_memories(const Profile& profile, const Args& args) {
  Query query;
  // The first of each pair is the argument's name, the second the query's: memoryType is read,
  // memory_type is sent.
  for (auto [key, name] : {std::pair{"project", "project"}, std::pair{"memoryType", "memory_type"},
                           std::pair{"search", "search"}}) {
    auto value = args.optional<std::string>(key);
    if (!value) return std::unexpected(value.error());
    // Only absence is tested, so a text that is given but empty still becomes a parameter.
    if (*value) query.emplace_back(name, **value);
  }
  auto superseded = args.optional<bool>("includeSuperseded");
  if (!superseded) return std::unexpected(superseded.error());
  // False and absent come to the same request: the parameter is left out.
  if (superseded->value_or(false)) query.emplace_back("include_superseded", "true");
  // Unlike the filters, both numbers go out on every request. The fallback replaces an absent
  // value only, so a limit given as 0 is sent as 0, not as 50.
  for (auto [key, fallback] : {std::pair{"limit", 50u}, std::pair{"offset", 0u}}) {
    auto value = args.optional<std::uint32_t>(key);
    if (!value) return std::unexpected(value.error());
    query.emplace_back(key, std::to_string(value->value_or(fallback)));
  }
  return server_request_of(profile, "GET", "/memories", query);
}

// No server runs beside a foreign PostgreSQL: its refusal is the answer.
CommandResult get_health(const Profile& profile) {
  if (auto foreign = postgres::foreign_listener()) return std::unexpected("Database unavailable: " + *foreign);
  return core::shell::answer(api::get_health(profile));
}

// Asks for the facts as markdown and unwraps them, so the page receives a plain string instead of
// the surrounding object.
CommandResult get_project_facts(const Profile& profile, const Args& args) {
  auto project = args.required<std::string>("project");
  if (!project) return std::unexpected(project.error());
  auto facts = server_request_of(profile, "GET", "/project-facts", {{"project", *project}, {"format", "markdown"}});
  if (!facts) return facts;
  // The order of the tests matters: contains() is asked of an object only, and the string test
  // comes before get<std::string>(), which throws on another type. An error object from the server
  // such as {"error": "x"} has no content, so it ends in this text too.
  if (!facts->is_object() || !facts->contains("content") || !(*facts)["content"].is_string())
    return std::unexpected("Missing 'content' field in response");
  return OrderedJson((*facts)["content"].get<std::string>());
}

// "all" (exactly) is no filter; an empty status is one.
CommandResult get_specs(const Profile& profile, const Args& args) {
  auto project = args.required<std::string>("project");
  if (!project) return std::unexpected(project.error());
  auto status = args.optional<std::string>("status");
  if (!status) return std::unexpected(status.error());
  Query query{{"project", *project}};
  // With project "p", an absent status and "all" both send project=p alone, while "open" adds
  // status=open. The comparison minds case, so "All" is sent as a filter.
  if (*status && **status != "all") query.emplace_back("status", **status);
  return server_request_of(profile, "GET", "/specs", query);
}

// All four texts are required, and the specification's id is not among them: it is posted to the
// collection.
CommandResult create_spec(const Profile& profile, const Args& args) {
  std::vector<std::string> v;
  if (auto bad = read_texts(args, {"title", "description", "project", "specType"}, v)) return std::unexpected(*bad);
  OrderedJson body;
  // The indices follow the argument list, not the order of these lines: v[0] is the title, though
  // it is set last. Reordering the list above means renumbering here.
  body["description"] = v[1];
  body["project"] = v[2];
  body["spec_type"] = v[3];
  body["title"] = v[0];
  return server_request_of(profile, "POST", "/specs", {}, std::move(body));
}

CommandResult update_spec_status(const Profile& profile, const Args& args) {
  std::vector<std::string> v;
  if (auto bad = read_texts(args, {"specId", "status"}, v)) return std::unexpected(*bad);
  OrderedJson body;
  body["status"] = v[1];
  // Only the status travels in the body. The id is encoded for the path, so an id "a/b" stays one
  // segment, "a%2Fb", and cannot lead to another route.
  return server_request_of(profile, "PATCH", "/specs/" + path_segment(v[0]), {}, std::move(body));
}

CommandResult add_task(const Profile& profile, const Args& args) {
  std::vector<std::string> v;
  if (auto bad = read_texts(args, {"specId", "title", "description"}, v)) return std::unexpected(*bad);
  // read_texts handles strings only, so the number and the list are read after it. This keeps the
  // order in which a bad argument is named: specId, title, description, priority, blocks.
  auto priority = args.required<std::int32_t>("priority");
  if (!priority) return std::unexpected(priority.error());
  auto blocks = args.required<std::vector<std::string>>("blocks");
  if (!blocks) return std::unexpected(blocks.error());
  OrderedJson body;
  body["blocks"] = *blocks;
  body["description"] = v[2];
  body["priority"] = *priority;
  body["title"] = v[1];
  return server_request_of(profile, "POST", "/specs/" + path_segment(v[0]) + "/tasks", {}, std::move(body));
}

// The notes are required like the id. Task "7" is completed by a POST to "/tasks/7/complete".
CommandResult complete_task(const Profile& profile, const Args& args) {
  std::vector<std::string> v;
  if (auto bad = read_texts(args, {"taskId", "notes"}, v)) return std::unexpected(*bad);
  OrderedJson body;
  body["notes"] = v[1];
  return server_request_of(profile, "POST", "/tasks/" + path_segment(v[0]) + "/complete", {}, std::move(body));
}

// A request whose path ends with one identifier argument: prefix, id, suffix.
core::shell::Handler request_by_id(const Profile& profile, const char* method, const char* key, const char* prefix,
                           const char* suffix = "") {
  // The handler runs long after this function returns. It holds the profile by reference and the
  // four texts as bare pointers, so the profile must outlive it and the texts must be string
  // literals or last as long. With prefix "/memories/" and id "42" the path is "/memories/42".
  return [&profile, method, key, prefix, suffix](const Args& args) -> CommandResult {
    auto id = args.required<std::string>(key);
    if (!id) return std::unexpected(id.error());
    return server_request_of(profile, method, prefix + path_segment(*id) + suffix);
  };
}

// The arguments are ignored, so nothing a caller passes can make this request fail before it is
// sent. The same lifetimes apply as in request_by_id.
core::shell::Handler plain_request(const Profile& profile, const char* method, const char* path) {
  return [&profile, method, path](const Args&) { return server_request_of(profile, method, path); };
}

}  // namespace

// Builds the table only; no request is made until a handler is called. The handlers refer to the
// profile behind `app`, which must therefore outlive the registry they are added to.
std::vector<core::shell::CommandEntry> request_commands(const App& app) {
  using core::shell::RunOn;
  const Profile& p = app.profile;
  // Adapts a function of profile and arguments to a handler of arguments alone. get_health takes
  // no arguments and so does not fit this signature; it gets its own lambda below.
  const auto task = [&p](const char* name, CommandResult (*body)(const Profile&, const Args&)) {
    return core::shell::CommandEntry{name, RunOn::task, [&p, body](const Args& args) { return body(p, args); }};
  };
  // Each entry runs as a task because its handler waits for the server's answer, which would hold
  // up the main thread.
  return {{"get_health", RunOn::task, [&p](const Args&) { return get_health(p); }},
          task("get_memories", get_memories),
          {"delete_memory", RunOn::task, request_by_id(p, "DELETE", "id", "/memories/")},
          {"get_stats", RunOn::task, plain_request(p, "GET", "/stats")},
          {"get_projects", RunOn::task, plain_request(p, "GET", "/projects")},
          task("get_project_facts", get_project_facts),
          {"get_embedding_status", RunOn::task, plain_request(p, "GET", "/embedding-status")},
          {"download_embedding_model", RunOn::task, plain_request(p, "POST", "/download-embedding")},
          {"get_pipeline_status", RunOn::task, plain_request(p, "GET", "/pipeline/status")},
          task("get_specs", get_specs),
          {"get_spec", RunOn::task, request_by_id(p, "GET", "specId", "/specs/")},
          task("create_spec", create_spec),
          task("update_spec_status_cmd", update_spec_status),
          task("add_task", add_task),
          task("complete_task_cmd", complete_task)};
}

}  // namespace neurovel
