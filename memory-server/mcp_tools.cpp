/*
 * Turns MCP tool calls into calls of the functions on memories. memory_tools pairs each tool's
 * published schema with a lambda that hands the arguments to one handler. The handlers check the
 * arguments themselves, run one database function through s.db, and reduce a failure to its
 * message. An added memory is also reported through s.wrote, as a write over HTTP is. The lambdas
 * hold the Services by reference, so it must outlive the returned tools.
 */
#include "memory-server/mcp_tools.hpp"

#include "memory-server/memories.hpp"

namespace neurovel {

using core::Result;
using core::json::Json;

namespace {

// An optional argument of one JSON type: its value, the default when it is
// missing or null, or an error naming it.
Result<Json> argument(const Json& args, const char* key, Json::value_t type, Json fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  // The JSON library types a parsed non-negative integer as unsigned, so a limit of 10 would fail
  // a plain comparison with number_integer; 10.5 is a float and is still refused.
  bool fits = it->type() == type || (type == Json::value_t::number_integer && it->is_number_unsigned());
  // A Json built from a type alone is an empty value of that type, used here for its printable
  // name, as in "tags: expected array".
  if (!fits) return core::fail(std::string(key) + ": expected " + Json(type).type_name());
  return *it;
}

// A tool's answer has no HTTP status, so the fault's status is dropped and its message kept.
Result<Json> outcome(Outcome<Json> o) {
  if (o) return std::move(*o);
  return core::fail(o.error().message);
}

Json schema(Json properties, std::vector<std::string> required) {
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

Result<Json> add(Services& s, const Json& args) {
  auto content = argument(args, "content", Json::value_t::string, "");
  auto type = argument(args, "type", Json::value_t::string, "note");
  auto project = argument(args, "project", Json::value_t::string, "");
  auto tags = argument(args, "tags", Json::value_t::array, Json::array());
  // The null default stays null, so a missing supersedes can be told from a text that was given.
  auto supersedes = argument(args, "supersedes", Json::value_t::string, nullptr);
  for (auto* r : {&content, &type, &project, &tags, &supersedes})
    if (!*r) return std::unexpected(r->error());
  // A missing content has become the empty text by now, so this refuses both.
  if (content->get<std::string>().empty()) return core::fail("content: must not be empty");
  if (!is_memory_type(type->get<std::string>())) return core::fail("type: not a kind of memory: " + type->get<std::string>());
  NewMemory m;
  m.draft.type = *type;
  m.draft.content = *content;
  m.draft.project = *project;
  for (const auto& tag : *tags) {
    if (!tag.is_string()) return core::fail("tags: expected texts");
    m.draft.tags.push_back(tag);
  }
  if (supersedes->is_string()) m.supersedes = supersedes->get<std::string>();
  auto made = s.db.run([&](Connection& c) { return add_memory(c, m); });
  // Reported before the record is moved into the answer on the next line.
  if (made && s.wrote) s.wrote("MemoryAdded", *made);
  return outcome(std::move(made));
}

Result<Json> search(Services& s, const Json& args) {
  auto text = argument(args, "query", Json::value_t::string, "");
  auto project = argument(args, "project", Json::value_t::string, "");
  auto limit = argument(args, "limit", Json::value_t::number_integer, 10);
  for (auto* r : {&text, &project, &limit})
    if (!*r) return std::unexpected(r->error());
  if (text->get<std::string>().empty()) return core::fail("query: must not be empty");
  // Checked at 64 bits, before narrowing: 4294967297 cast first would become 1 and pass.
  std::int64_t n = limit->get<std::int64_t>();
  if (n < 1 || n > 100) return core::fail("limit: expected 1 to 100");
  // include_superseded keeps its default of false, so replaced memories are not found.
  MemoryFilter f;
  f.search = text->get<std::string>();
  f.project = project->get<std::string>();
  f.limit = static_cast<std::uint32_t>(n);
  f.answer_bytes = core::companion::kToolPageBytes;
  return outcome(s.db.run([&](Connection& c) { return list_memories(c, f); }));
}

Result<Json> facts(Services& s, const Json& args) {
  auto project = argument(args, "project", Json::value_t::string, "");
  if (!project) return std::unexpected(project.error());
  auto text = s.db.run([&](Connection& c) { return project_facts(c, project->get<std::string>()); });
  if (!text) return core::fail(text.error().message);
  return Json(*text);
}

}  // namespace

std::vector<core::companion::McpTool> memory_tools(Services& s) {
  Json text = {{"type", "string"}};
  return {
      {"add_memory",
       "Store a memory: a decision, a note or another kind, in a project, with tags; `supersedes` names a memory "
       "id this one replaces.",
       schema({{"content", text},
               {"type", {{"type", "string"},
                         {"enum", {"decision", "note", "file_edit", "session_summary", "tool_call", "error"}}}},
               {"project", text},
               {"tags", {{"type", "array"}, {"items", text}}},
               {"supersedes", text}},
              {"content"}),
       [&s](const Json& args) { return add(s, args); }},
      {"search_memories", "Full-text search of the memories, best matches first; each word is a search term.",
       schema({{"query", text}, {"project", text}, {"limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 100}}}},
              {"query"}),
       [&s](const Json& args) { return search(s, args); }},
      {"get_project_facts", "A project's live decisions and notes as a Markdown list.",
       schema({{"project", text}}, {}), [&s](const Json& args) { return facts(s, args); }},
  };
}

}  // namespace neurovel
