/*
 * Turns HTTP requests and MCP tool calls into calls on the store, the inbox and the git importer,
 * and their results into JSON. A handler reads and checks its input, makes its one call, sends an
 * event if something was written, and answers. make_router decides which worker pool a handler
 * runs on and which body cap its set of routes has. Routes and tools share search_answer and the
 * same turns, so both compete for the same places. The handlers and tools hold Services by
 * reference, so it has to outlive the router and the tools.
 */
#include "knowledge-server/routes.hpp"

#include <chrono>
#include <expected>
#include <utility>

#include "core/base/json_reader.hpp"
#include "core/companion/answers.hpp"
#include "core/companion/page_bound.hpp"
#include "core/companion/search_words.hpp"
#include "core/net/request_reading.hpp"
#include "knowledge-server/classify.hpp"
#include "knowledge-server/upload.hpp"

namespace thinkrel::knowledge {

using core::json::field;
using core::json::Json;
using core::json::RecordSchema;
using core::net::Request;
using core::net::Response;

namespace {

Response json_answer(int status, const Json& body) { return Response::json(status, core::json::compact(body)); }
Response error_answer(int status, const std::string& text) { return json_answer(status, Json{{"error", text}}); }
// Whatever store operation failed, the status is 500. A missing document is not a failure to the
// store: it comes back as an empty optional or false, and the handlers answer that with 404.
Response store_failure(const core::Error& e) { return error_answer(500, e.chain()); }

// An empty std::function throws when called, hence the test. Handlers call this after the store or
// the importer has returned its success, so an event never announces a write that failed.
void report(const Services& s, std::string type, Json payload) {
  if (s.report) s.report(std::move(type), std::move(payload));
}

// An absent filter stays nullopt and an empty one is dropped later by the store. The two numbers
// are read as uint32 though held as int64, which keeps negative values out: to SQLite a negative
// LIMIT means no limit at all.
struct ListQuery {
  std::optional<std::string> source_type, tag, project, doc_type, scope;
  std::optional<std::int64_t> limit, offset;

  static const RecordSchema<ListQuery>& schema() {
    using T = ListQuery;
    // Built at the first call and shared by all later ones; C++ makes the initialization of a
    // local static wait-free of races between worker threads.
    static const RecordSchema<T> s{"ListQuery",
                                   {field("source_type", &T::source_type), field("tag", &T::tag),
                                    field("project", &T::project), field("doc_type", &T::doc_type),
                                    field("scope", &T::scope), field<std::uint32_t>("limit", &T::limit),
                                    field<std::uint32_t>("offset", &T::offset)}};
    return s;
  }
};

// A missing `q` is not refused by the schema: the handler turns it into an empty text and lets
// check_search_words judge it, as it does for `q=`.
struct SearchQuery {
  std::optional<std::string> q, project;
  std::optional<std::int64_t> limit;

  static const RecordSchema<SearchQuery>& schema() {
    using T = SearchQuery;
    static const RecordSchema<T> s{
        "SearchQuery", {field("q", &T::q), field<std::uint32_t>("limit", &T::limit), field("project", &T::project)}};
    return s;
  }
};

// `tags` of a git request: a list of texts, or one comma-separated text.
core::Result<std::vector<std::string>> read_tags(const Json& value) {
  // An explicit null means the same as leaving the member out: no tags.
  if (value.is_null()) return std::vector<std::string>{};
  if (value.is_string()) return parse_tags(value.get<std::string>());
  if (!value.is_array()) return core::fail("expected a list of texts or one text");
  std::vector<std::string> tags;
  for (const auto& t : value) {
    // One item of another type refuses the whole list; dropping it silently would import documents
    // with fewer tags than were asked for.
    if (!t.is_string()) return core::fail("expected a list of texts");
    tags.push_back(t.get<std::string>());
  }
  return clean_tags(tags);
}

struct GitBody {
  std::string url, branch, glob_pattern, project, scope;
  std::vector<std::string> tags;

  // Copies the members into the importer's own type, so the importer needs to know nothing of how
  // the JSON is read.
  GitRequest request() const {
    return GitRequest{.url = url, .branch = branch, .glob_pattern = glob_pattern, .project = project, .scope = scope,
                      .tags = tags};
  }

  static const RecordSchema<GitBody>& schema() {
    using T = GitBody;
    static const RecordSchema<T> s{"GitImport",
                                   {field("url", &T::url), field("branch", &T::branch).or_default("main"),
                                    field("glob_pattern", &T::glob_pattern).or_default("**/*.md"),
                                    field("project", &T::project).or_default(""),
                                    field("scope", &T::scope).or_default("global"),
                                    field("tags", &T::tags, read_tags).or_default(Json::array())}};
    return s;
  }
};

// Starts from an explicit array, because a default Json is null: an import without errors must
// answer [] and not null.
Json errors_json(const std::vector<FileError>& errors) {
  Json out = Json::array();
  for (const auto& e : errors) out.push_back({{"file", e.file}, {"error", e.error}});
  return out;
}

// A search answer holds at most what a tool's answer may, for the route and
// the MCP tool alike.
constexpr std::size_t kSearchBytes = core::companion::kToolPageBytes;

// Whole seconds are written as seconds, anything else as milliseconds: 3000 ms gives "3 s", 1500
// ms gives "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
  return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s" : std::to_string(limit.count()) + " ms";
}

// Carries a status beside the error because the two callers differ: the route answers with the
// status, the MCP tool passes on only the error.
struct SearchFailure {
  int status;  // 503: out of time before a result was read; 500: the store failed
  core::Error error;
};

// The answer's compact text, its keys in the order a value of it would
// write them, each result written straight from its document and let go.
std::string answer_text(SearchPage page, std::string_view query, const std::optional<std::string>& note) {
  std::string out;
  // An estimate that spares regrowing a large string: the store's byte count for the results, the
  // query, the note, and 64 for keys and punctuation. Escaping may make the text longer, and then
  // the string simply grows.
  out.reserve(page.bytes + query.size() + (note ? note->size() : 0) + 64);
  out += '{';
  if (note) out += "\"note\":" + core::json::compact_string(*note) + ',';
  out += "\"query\":" + core::json::compact_string(query) + ",\"results\":[";
  for (std::size_t i = 0; i < page.results.size(); ++i) {
    if (i) out += ',';
    append_result(out, std::move(page.results[i]));
  }
  out += ']';
  // Written only when results were left out, whether by size or by time, since the store sets
  // `cut` in both cases. A complete answer has no such key.
  if (page.cut) out += ",\"truncated\":true";
  out += '}';
  return out;
}

// Why a search, a list or a read of a document got no turn.
std::string no_turn_text(const KnowledgeStore& store) {
  // The wait for a turn is as long as a search's own limit, so the same duration is named here.
  return "too many searches and reads under way for " + limit_text(store.search_limit()) + "; try again in a moment";
}

std::expected<std::string, SearchFailure> search_answer(Services& s, std::string_view text, std::int64_t limit,
                                                        const std::optional<std::string>& project) {
  KnowledgeStore& store = s.store;
  // Kept in a local until the function returns, so building the answer's text happens within the
  // turn too. The wait and the search each have the full limit: with 3 s, a request may take about
  // 6 s before it is answered.
  const auto turn = s.turns.take(store.search_limit());
  if (!turn) return std::unexpected(SearchFailure{503, core::Error(no_turn_text(store))});
  auto found = store.search(text, limit, project, kSearchBytes);
  if (!found) return std::unexpected(SearchFailure{500, std::move(found.error())});
  const std::string took = limit_text(store.search_limit());
  // An empty list would read as "nothing matches", which is not known when time ran out first. So
  // this case is a failure, while a stopped search that has some results is an answer with a note.
  if (found->out_of_time && found->results.empty())
    return std::unexpected(SearchFailure{503, core::Error("the search took longer than " + took +
                                                          " and was stopped before it found a result; "
                                                          "narrow it with more words or a project")});
  std::optional<std::string> note;
  // Tested before `cut`, because the store sets both flags when time runs out. The other order
  // would blame the size of the answer for a search that was stopped by the clock.
  if (found->out_of_time)
    note = "the search was stopped after " + took + "; these are the best " + std::to_string(found->results.size()) +
           " results read by then; narrow the search for the others";
  else if (found->cut)
    note = "the best " + std::to_string(found->results.size()) + " results fit in one answer of at most " +
           std::to_string(kSearchBytes) + " bytes; narrow the search for the others";
  // The page is moved from here on; the note has already taken its count of results.
  return answer_text(std::move(*found), text, note);
}

// Makes `project=` in a query mean the same as no project.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

Response list_documents(Services& s, Request& req) {
  auto q = core::net::read_query<ListQuery>(req);
  // The error of a failed read is already a finished Response, so it is returned as it is.
  if (!q) return std::move(q.error());
  // The limit is 50 by default and never above kMaxRows. The lowered value is also the one echoed
  // in the answer, so a client can page on by what was applied and not by what it asked for.
  DocumentFilter f{.source_type = q->source_type, .tag = q->tag, .project = q->project, .doc_type = q->doc_type,
                   .scope = q->scope, .limit = std::min(q->limit.value_or(50), kMaxRows), .offset = q->offset.value_or(0)};
  // Makes the store end the page by size as well as by row count; note_cut_page below is given the
  // same number.
  f.answer_bytes = core::companion::kPageBytes;
  const auto turn = s.turns.take(s.store.search_limit());
  if (!turn) return error_answer(503, no_turn_text(s.store));
  auto page = s.store.list(f);
  if (!page) return store_failure(page.error());
  // References into the page, so that each document can be moved out in the loop below.
  auto& [docs, total] = *page;
  Json rest{{"total", total}, {"limit", f.limit}, {"offset", f.offset}};
  // Works on `rest`, so it has to run before `rest` is turned into text.
  core::companion::note_cut_page(
      rest,
      {.given = static_cast<std::int64_t>(docs.size()),
       .total = total,
       .offset = f.offset,
       .limit = f.limit,
       .bytes = static_cast<std::size_t>(f.answer_bytes)},
      "documents");
  // "documents" is the first of the answer's keys in their order; each
  // summary is written straight from its document and let go.
  const std::string members = core::json::compact(rest);
  std::string out = "{\"documents\":[";
  std::size_t bytes = members.size() + out.size();
  // Reserves the title and 512 bytes for the other members of each summary, so that the string
  // seldom has to grow.
  for (const auto& d : docs) bytes += d.title.size() + 512;
  out.reserve(bytes);
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i) out += ',';
    append_summary(out, std::move(docs[i]));
  }
  out += "],";
  // Skips the opening brace of `members`, whose remaining text continues and closes the object
  // begun above. With no documents, {"limit":50,"offset":0,"total":0} becomes
  // {"documents":[],"limit":50,"offset":0,"total":0}. The comma before it is right because `rest`
  // has at least its three members.
  out.append(members, 1);
  return Response::json(200, std::move(out));
}

// Takes a turn like a search does, since a whole document's text is held in memory while it is
// answered.
Response get_document(Services& s, Request& req) {
  auto id = core::net::path_text(req, "id");
  if (!id) return std::move(id.error());
  const auto turn = s.turns.take(s.store.search_limit());
  if (!turn) return error_answer(503, no_turn_text(s.store));
  auto doc = s.store.get(*id);
  if (!doc) return store_failure(doc.error());
  // Two layers: the Result says whether the read worked, the optional inside it whether there is
  // such a document.
  if (!*doc) return error_answer(404, "no document with id " + *id);
  std::string out;
  append_full(out, std::move(**doc));
  return Response::json(200, std::move(out));
}

// Takes no turn, as it loads no text. Deleting the same id a second time answers 404 and sends no
// event.
Response delete_document(Services& s, Request& req) {
  auto id = core::net::path_text(req, "id");
  if (!id) return std::move(id.error());
  auto removed = s.store.remove(*id);
  if (!removed) return store_failure(removed.error());
  if (!*removed) return error_answer(404, "no document with id " + *id);
  report(s, "DocumentDeleted", Json{{"id", *id}});
  return json_answer(200, Json{{"deleted", true}, {"id", *id}});
}

Response upload(Services& s, Request& req) {
  auto doc = read_upload(req);
  // The same message stands under `error`, as in other failures, and under `reason`, as in the
  // answer for a skipped duplicate, so a client may read either.
  if (!doc) return json_answer(422, Json{{"error", doc.error().message()}, {"imported", false},
                                         {"reason", doc.error().message()}});
  // Copied first, because the document is moved into the store on the next line and the answers
  // below still need its path.
  const std::string file = doc->source_path;
  auto added = s.store.add(std::move(*doc));
  if (!added) return store_failure(added.error());
  // A text the project already has is no error: the answer is 200 with the id of the document
  // stored earlier, and no event is sent.
  if (!added->imported)
    return json_answer(200, Json{{"imported", false}, {"reason", added->reason}, {"id", added->id}, {"file", file}});
  report(s, "DocumentUploaded", Json{{"id", added->id}, {"title", added->title}, {"file", file}});
  return json_answer(200, Json{{"imported", true}, {"id", added->id}, {"title", added->title}, {"file", file}});
}

Response git(Services& s, Request& req) {
  auto read = core::net::read_json<GitBody>(req);
  if (!read) return std::move(read.error());
  const GitRequest body = read->request();
  // Checked before the import starts, so a request that fails the check costs no clone.
  if (auto ok = check_git_request(body); !ok) return error_answer(422, ok.error().message());
  // Blocks its worker for as long as the import takes, with git_limit handed on as the time
  // allowed; this is why the route runs on the import pool.
  auto done = import_git(s.store, body, s.clones, s.git_limit);
  if (!done) return error_answer(422, done.error().message());
  // Sent even when nothing new was imported. Errors of single files do not fail the request: they
  // are listed in the 200 answer.
  report(s, "GitImport", Json{{"url", body.url}, {"branch", body.branch}, {"imported", done->imported}});
  return json_answer(200, Json{{"imported", done->imported}, {"skipped", done->skipped}, {"url", body.url},
                               {"branch", body.branch}, {"errors", errors_json(done->errors)}});
}

// Sends no event itself: the inbox is opened with a callback of its own for what it imports.
Response scan_inbox(Services& s, Request&) {
  auto done = s.inbox.scan();
  if (!done) return store_failure(done.error());
  return json_answer(200, Json{{"scanned", done->scanned}, {"imported", done->imported}, {"skipped", done->skipped},
                               {"errors", errors_json(done->errors)}, {"inbox", s.inbox.dir().string()}});
}

Response search(Services& s, Request& req) {
  auto q = core::net::read_query<SearchQuery>(req);
  if (!q) return std::move(q.error());
  // Words that cannot be searched are the client's error, 400, and are refused before a turn is
  // taken.
  if (auto words = core::companion::check_search_words(q->q.value_or("")); !words)
    return error_answer(400, words.error().message());
  // The limit is passed on unclamped, as the store lowers it to kMaxRows. The default of 50 is the
  // route's own; the MCP tool uses 10.
  auto answer = search_answer(s, q->q.value_or(""), q->limit.value_or(50), non_empty(q->project));
  if (!answer) return error_answer(answer.error().status, answer.error().error.chain());
  return Response::json(200, std::move(*answer));
}

// Starts as an object for the same reason errors_json starts as an array: an empty knowledge base
// must answer {} and not null.
Json counts_json(const std::vector<std::pair<std::string, std::int64_t>>& counts) {
  Json out = Json::object();
  for (const auto& [key, n] : counts) out[key] = n;
  return out;
}

Response stats(Services& s, Request&) {
  auto st = s.store.stats();
  if (!st) return store_failure(st.error());
  return json_answer(200, Json{{"total_documents", st->total}, {"by_doc_type", counts_json(st->by_doc_type)},
                               {"by_source_type", counts_json(st->by_source_type)}});
}

// Takes the store call as a callable, so tags and projects share one path for failure and answer
// and differ only in the call and the key.
template <class List>
Response names(List list, const char* key) {
  auto found = list();
  if (!found) return store_failure(found.error());
  return json_answer(200, Json{{key, *found}});
}

}  // namespace

core::net::Router make_router(Services& s, core::companion::Workers& workers, core::companion::Workers& imports) {
  using core::companion::offload;
  // The handler is copied into the closure and Services is captured by reference, because the
  // closure is called long after this function has returned.
  const auto on = [&](auto handler) {
    return offload(workers, [&s, handler](Request& req) { return handler(s, req); });
  };
  // Same binding as `on`, but for the bounded pool: a request that finds it full is refused at
  // once with this text and does not queue without end.
  const auto import = [&](auto handler) {
    return core::companion::offload_or_refuse(
        imports, [&s, handler](Request& req) { return handler(s, req); },
        "too many imports under way; try again when one has ended");
  };
  core::net::RouteSet api;
  api.route_async("GET", "/api/documents", on(list_documents))
      .route_async("GET", "/api/documents/{id}", on(get_document))
      .route_async("DELETE", "/api/documents/{id}", on(delete_document))
      .route_async("POST", "/api/git", import(git))
      .route_async("POST", "/api/scan-inbox", import(scan_inbox))
      .route_async("GET", "/api/search", on(search))
      .route_async("GET", "/api/tags", on([](Services& s, Request&) { return names([&] { return s.store.tags(); }, "tags"); }))
      .route_async("GET", "/api/stats", on(stats))
      .route_async("GET", "/api/projects",
                   on([](Services& s, Request&) { return names([&] { return s.store.projects(); }, "projects"); }))
      .layer(core::companion::body_cap(core::net::kBodyLimit));
  // A set of its own because the body cap is laid over a whole set: uploads may be larger than
  // what the API routes accept.
  core::net::RouteSet uploads;
  uploads.route_async("POST", "/api/upload", on(upload)).layer(core::companion::body_cap(kUploadLimit));
  core::net::RouteSet health;
  // Answered on the I/O thread: the count is the writer's, no query.
  health.route("GET", "/health", [&s](Request&) {
    return json_answer(200, Json{{"status", "ok"}, {"documents", s.store.count()}});
  });
  core::net::RouteSet mcp;
  core::companion::add_mcp_routes(mcp, workers, {.name = "thinkrel", .version = "0.1.0", .instructions =
      "Search the user's knowledge base (documents, notes, imported repositories) with search_knowledge; read one "
      "whole with get_document."}, mcp_tools(s));
  mcp.layer(core::companion::body_cap(core::net::kBodyLimit));
  core::net::Router router;
  router.join(std::move(health)).join(std::move(uploads)).join(std::move(api)).join(std::move(mcp));
  return router;
}

// The input schemas tell a client what to send; the calls below still check the arguments
// themselves before using them.
std::vector<core::companion::McpTool> mcp_tools(Services& s) {
  core::companion::McpTool search_tool{
      .name = "search_knowledge",
      .description = "Full-text search of the knowledge base. Every word is a plain term; results hold a snippet. "
                     "With a project, that project's isolated documents are searched too.",
      .input_schema = Json::parse(R"({"type":"object","properties":{
          "query":{"type":"string","description":"words to find"},
          "limit":{"type":"integer","minimum":1,"maximum":1000,"description":"most results, 10 by default"},
          "project":{"type":"string","description":"the project searched from"}},
          "required":["query"]})"),
      .call = [&s](const Json& args) -> core::Result<Json> {
        const auto query = core::json::string_member(args, "query");
        if (!query) return core::fail("query must be a text");
        if (auto words = core::companion::check_search_words(*query); !words) return std::unexpected(words.error());
        std::int64_t limit = 10;
        if (args.contains("limit")) {
          // Refuses 5.0 and "5" alike. The range is not checked here: the store gives an empty
          // page for zero or less and lowers what is above kMaxRows.
          if (!args["limit"].is_number_integer()) return core::fail("limit must be an integer");
          limit = args["limit"].get<std::int64_t>();
        }
        auto answer = search_answer(s, *query, limit, non_empty(core::json::string_member(args, "project")));
        if (!answer) return std::unexpected(std::move(answer.error().error));
        return Json(std::move(*answer));  // the answer's text, sent as it is
      }};
  core::companion::McpTool get_tool{
      .name = "get_document",
      .description = "One document of the knowledge base, whole, by its id (from search_knowledge).",
      .input_schema = Json::parse(R"({"type":"object","properties":{"id":{"type":"string"}},"required":["id"]})"),
      .call = [&s](const Json& args) -> core::Result<Json> {
        const auto id = core::json::string_member(args, "id");
        if (!id) return core::fail("id must be a text");
        // Drawn from the same turns as the HTTP reads, so tool calls cannot add to the number of
        // large texts in memory at once.
        const auto turn = s.turns.take(s.store.search_limit());
        if (!turn) return core::fail(no_turn_text(s.store));
        auto doc = s.store.get(*id);
        if (!doc) return std::unexpected(doc.error());
        // A tool has no status to answer with, so an unknown id becomes an error text.
        if (!*doc) return core::fail("no document with id " + *id);
        std::string out;
        append_full(out, std::move(**doc));
        return Json(std::move(out));  // the document's text, sent as it is
      }};
  return {std::move(search_tool), std::move(get_tool)};
}

}  // namespace thinkrel::knowledge
