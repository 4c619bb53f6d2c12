/*
 * Checks the server's HTTP routes from outside: the token rule, filters and paging, search texts,
 * specs and tasks, statistics, body size and the refusals with their status codes. The Routes
 * tests share one running server and its database, and add() stores their memories through the
 * tool endpoint before the routes read them back. Since nothing is cleared between tests, exact
 * counts are taken within a project name that belongs to one test. The last test leaves that
 * server aside and runs the program anew with unusable settings, expecting it to exit.
 */
#include <gtest/gtest.h>

#include "core/testing/command.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using neurovel::testing::MemoryServer;
using neurovel::testing::Token;

MemoryServer& server() {
  // Built on first use and shared until the program ends, which saves a start per test but keeps
  // all stored rows.
  static MemoryServer s;
  return s;
}

class Routes : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the body, so a server that did not start gives
  // one clear failure per test.
  void SetUp() override { ASSERT_TRUE(server().started()); }
};

// Stores a memory and returns its id, or "" when the answer has none. Its fixed tag "t1" is what
// the paging test later expects. An absent supersedes is left out of the arguments and not sent as
// null.
std::string add(const std::string& content, const std::string& type, const std::string& project,
                std::optional<std::string> supersedes = std::nullopt) {
  Json args{{"content", content}, {"type", type}, {"project", project}, {"tags", {"t1"}}};
  if (supersedes) args["supersedes"] = *supersedes;
  auto r = server().tool("add_memory", args);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body.value("id", "");
}

TEST_F(Routes, EveryRouteButHealthNeedsTheToken) {
  // The ids need not exist and an empty body means none is sent: with the right token a 404 or 422
  // is a fine answer, as it shows that the request got past the token check.
  struct Route {
    const char* method;
    const char* path;
    std::optional<Json> body;
  } routes[] = {{"GET", "/memories", {}},
                {"DELETE", "/memories/00000000-0000-0000-0000-000000000000", {}},
                {"GET", "/stats", {}},
                {"GET", "/projects", {}},
                {"GET", "/project-facts?project=p&format=markdown", {}},
                {"GET", "/embedding-status", {}},
                {"POST", "/download-embedding", {}},
                {"GET", "/pipeline/status", {}},
                {"GET", "/specs?project=p", {}},
                {"GET", "/specs/deadbeef", {}},
                {"POST", "/specs", Json{{"title", "t"}}},
                {"PATCH", "/specs/deadbeef", Json{{"status", "active"}}},
                {"POST", "/specs/deadbeef/tasks", Json{{"title", "t"}, {"priority", 1}, {"blocks", Json::array()}}},
                {"POST", "/tasks/deadbeef/complete", Json{{"notes", ""}}},
                {"POST", "/mcp/", Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}},
                {"POST", "/capture", Json{{"tool_name", "Read"}}}};
  for (const auto& route : routes) {
    SCOPED_TRACE(std::string(route.method) + " " + route.path);
    for (Token t : {Token::none, Token::wrong}) {
      auto r = server().call(route.method, route.path, route.body, t);
      EXPECT_EQ(r.status, 401);
      EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << r.text;
    }
    auto r = server().call(route.method, route.path, route.body, Token::right);
    EXPECT_NE(r.status, 401);
    // The bound is 500 for other routes but 502 for the download, whose expected answer is 501.
    // Wrapping one side in std::string compares the characters and not the pointers.
    EXPECT_LT(r.status, 500 + (route.path == std::string("/download-embedding")) * 2) << r.text;
    EXPECT_FALSE(r.body.is_null()) << r.text;
  }
  auto health = server().call("GET", "/health", std::nullopt, Token::none);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body["status"], "ok");
}

TEST_F(Routes, MemoriesFilterPageAndHideTheSuperseded) {
  // The project "filters" gets 1 decision, 1 stale note, 5 edits and 1 fresh note, so 8 in all.
  // The fresh note supersedes the stale one, which leaves 7 by default.
  add("alpha decision about caching", "decision", "filters");
  std::string old_note = add("alpha note that goes stale", "note", "filters");
  add("beta note for another project", "note", "filters-other");
  for (int i = 0; i < 5; ++i) add("gamma edit number " + std::to_string(i), "file_edit", "filters");
  std::string new_note = add("alpha note, fresh", "note", "filters", old_note);

  // Gives the total of all matches with the number of rows on this page, since limit and offset
  // may change only the second.
  auto count = [](const std::string& query) {
    auto r = server().call("GET", "/memories?" + query);
    EXPECT_EQ(r.status, 200) << r.text;
    return std::make_pair(r.body["total"].get<int>(), r.body["items"].size());
  };
  EXPECT_EQ(count("project=filters&limit=50&offset=0"), std::make_pair(7, std::size_t(7)));
  EXPECT_EQ(count("project=filters&include_superseded=true&limit=50&offset=0"), std::make_pair(8, std::size_t(8)));
  // Five edits match: a limit of 2 gives two of them, and offset 4 leaves just the fifth, while
  // the total stays 5.
  EXPECT_EQ(count("project=filters&memory_type=file_edit&limit=2&offset=0"), std::make_pair(5, std::size_t(2)));
  EXPECT_EQ(count("project=filters&memory_type=file_edit&limit=2&offset=4"), std::make_pair(5, std::size_t(1)));
  // Three memories here contain "alpha", but the stale note is superseded, so 2 remain. The other
  // project has only a "beta" note, so its search finds none.
  EXPECT_EQ(count("project=filters&search=alpha&limit=50&offset=0"), std::make_pair(2, std::size_t(2)));
  EXPECT_EQ(count("project=filters-other&search=alpha&limit=50&offset=0"), std::make_pair(0, std::size_t(0)));

  auto page = server().call("GET", "/memories?project=filters&memory_type=file_edit&limit=1&offset=0");
  const auto& item = page.body["items"][0];
  // The loop stored edits 0 to 4 in turn, so number 4 is the newest.
  EXPECT_EQ(item["content"], "gamma edit number 4");  // newest first
  for (const char* key : {"id", "type", "content", "project", "created_at", "source_file", "session_id", "tags",
                          "superseded_by", "supersedes"})
    EXPECT_TRUE(item.contains(key)) << key;
  EXPECT_EQ(item["tags"], Json::array({"t1"}));

  // Only the superseded note has the word "stale", so it is found only with include_superseded,
  // and it must name its successor.
  auto all = server().call("GET", "/memories?project=filters&include_superseded=true&search=stale&limit=50&offset=0");
  ASSERT_EQ(all.body["items"].size(), 1u);
  EXPECT_EQ(all.body["items"][0]["superseded_by"], new_note);

  // A negative limit is refused, not quietly raised to a usable one.
  auto bad = server().call("GET", "/memories?limit=-1");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body["error"].is_string());
}

TEST_F(Routes, HostileSearchTextsAreTermsNeverFaults) {
  add("hostile target words: quantum widget", "note", "hostile");
  // The texts go into the URL as they stand, some percent-encoded: "%27" reaches the server as a
  // quote, while "%FF%FE" decodes to bytes that are not UTF-8.
  const char* texts[] = {"'",     "\"",     "\\",        ":*",     "&|!",           "(((",       "-",        "or",
                         "<->",   "%00",    "%FF%FE",    "a%27b",  "quantum:*",     "!quantum",  "%22quantum%20widget%22",
                         "-quantum", "quantum%20OR%20nothing", "%27%3B%20DROP%20TABLE%20memories%3B%20--", "the"};
  for (const char* text : texts) {
    auto r = server().call("GET", std::string("/memories?project=hostile&search=") + text);
    // Only the status and the shape are checked, since some texts hold no searchable word and
    // others match the memory.
    EXPECT_EQ(r.status, 200) << text << ": " << r.text;
    EXPECT_TRUE(r.body["items"].is_array()) << text;
  }
  // Operators are words: "-quantum" and "!quantum" still find it, and "OR" joins nothing.
  for (const char* text : {"-quantum", "!quantum", "%22widget%20quantum%22", "quantum%20OR%20absent"}) {
    auto r = server().call("GET", std::string("/memories?project=hostile&search=") + text);
    // "widget quantum" reverses the memory's word order, so a phrase search would miss it, yet 1
    // is expected. "quantum OR absent" must give 0: an OR operator would have found it through
    // "quantum" alone.
    EXPECT_EQ(r.body["total"], text == std::string("quantum%20OR%20absent") ? 0 : 1) << text;
  }
  // 5000 letters without a space are a single word, well within the bound on words.
  std::string long_text(5000, 'x');
  EXPECT_EQ(server().call("GET", "/memories?search=" + long_text).status, 200);
  // Words past the bound are refused before the database sees them.
  std::string many;
  // Makes w0 to w64, which is 65 words; the space after the last one adds none, as the message
  // below confirms.
  for (int i = 0; i < 65; ++i) many += "w" + std::to_string(i) + "%20";
  auto refused = server().call("GET", "/memories?search=" + many);
  EXPECT_EQ(refused.status, 400) << refused.text;
  EXPECT_EQ(refused.body["error"], "a search takes at most 64 words; this one has 65");
}

TEST_F(Routes, DeletingAMemory) {
  std::string id = add("to be deleted", "note", "deleting");
  EXPECT_EQ(server().call("DELETE", "/memories/" + id).body, (Json{{"deleted", true}, {"id", id}}));
  // The id just deleted is tried again, followed by two that are not UUIDs. All are expected to be
  // plain 404s, so a malformed id must not surface as a database error.
  for (std::string unknown : {id, std::string("not-a-uuid"), std::string("%27")}) {
    auto r = server().call("DELETE", "/memories/" + unknown);
    EXPECT_EQ(r.status, 404) << unknown;
    EXPECT_TRUE(r.body["error"].is_string());
  }
}

TEST_F(Routes, SpecsAndTasksWithTheirRefusals) {
  auto spec = server().call("POST", "/specs",
                            Json{{"title", "Cache"}, {"description", ""}, {"project", "specs-p"}, {"spec_type", "feature"}});
  ASSERT_EQ(spec.status, 201) << spec.text;
  std::string hash = spec.body["hash_id"];
  EXPECT_EQ(hash.size(), 8u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(spec.body["status"], "draft");

  // Sends a body to the tasks of the spec made above; hash is captured by reference and must
  // outlive the calls.
  auto task = [&](Json body) { return server().call("POST", "/specs/" + hash + "/tasks", body); };
  auto first = task({{"title", "one"}, {"description", ""}, {"priority", 2}, {"blocks", Json::array()}});
  ASSERT_EQ(first.status, 201) << first.text;
  std::string t1 = first.body["hash_id"];
  // "blocks" lists the tasks that must wait for the new one. So task two blocks task one, and it
  // is t1 whose blocked_by will name t2.
  auto second = task({{"title", "two"}, {"description", ""}, {"priority", 1}, {"blocks", {t1}}});
  ASSERT_EQ(second.status, 201) << second.text;
  std::string t2 = second.body["hash_id"];

  // A null body stands for a request without one. Unknown specs and tasks give 404; a body with a
  // wrong name, type or value gives 422.
  struct Refusal {
    const char* method;
    std::string path;
    Json body;
    int status;
  } refusals[] = {
      {"GET", "/specs/ffffffff", nullptr, 404},
      {"PATCH", "/specs/ffffffff", {{"status", "active"}}, 404},
      {"POST", "/specs/ffffffff/tasks", {{"title", "x"}, {"priority", 1}, {"blocks", Json::array()}}, 404},
      {"POST", "/tasks/ffffffff/complete", {{"notes", ""}}, 404},
      {"PATCH", "/specs/" + hash, {{"status", "finished"}}, 422},
      {"PATCH", "/specs/" + hash, {{"state", "active"}}, 422},
      {"POST", "/specs", {{"title", "x"}, {"spec_type", "epic"}}, 422},
      {"POST", "/specs", {{"description", "no title"}}, 422},
      {"POST", "/specs/" + hash + "/tasks", {{"title", "x"}, {"priority", "3"}, {"blocks", Json::array()}}, 422},
      {"POST", "/specs/" + hash + "/tasks", {{"title", "x"}, {"priority", 3.5}, {"blocks", Json::array()}}, 422},
      {"POST", "/specs/" + hash + "/tasks", {{"title", "x"}, {"priority", 9}, {"blocks", Json::array()}}, 422},
      {"POST", "/specs/" + hash + "/tasks", {{"title", "x"}, {"priority", 1}, {"blocks", {t1, "ffffffff"}}}, 422},
      {"POST", "/specs/" + hash + "/tasks", {{"title", "x"}, {"priority", 1}, {"blocks", "t1"}}, 422},
  };
  for (const auto& r : refusals) {
    // Turns the null Json into an absent body; passing it on would send the JSON text "null".
    auto answer = server().call(r.method, r.path, r.body.is_null() ? std::nullopt : std::optional<Json>(r.body));
    EXPECT_EQ(answer.status, r.status) << r.method << " " << r.path << " " << r.body.dump() << ": " << answer.text;
    EXPECT_TRUE(answer.body["error"].is_string()) << answer.text;
  }

  auto got = server().call("GET", "/specs/" + hash);
  // One refused task named a known blocked task beside an unknown one, so a count of 2 also shows
  // that such a request is refused whole.
  ASSERT_EQ(got.body["tasks"].size(), 2u) << got.text;  // the refused ones made nothing
  // Task two was made later but has priority 1 against 2, so the lower number comes first.
  EXPECT_EQ(got.body["tasks"][0]["hash_id"], t2);       // by priority
  EXPECT_EQ(got.body["tasks"][1]["blocked_by"], Json::array({t2}));
  for (const char* key : {"id", "hash_id", "title", "priority", "status", "blocked_by"})
    EXPECT_TRUE(got.body["tasks"][0].contains(key)) << key;

  auto done = server().call("POST", "/tasks/" + t2 + "/complete", Json{{"notes", "done"}});
  EXPECT_EQ(done.body["status"], "complete");
  got = server().call("GET", "/specs/" + hash);
  // The finished task stays in the list, so index 1 is still t1, now with nothing left to wait
  // for.
  EXPECT_EQ(got.body["tasks"][1]["blocked_by"], Json::array());

  EXPECT_EQ(server().call("PATCH", "/specs/" + hash, Json{{"status", "active"}}).body["status"], "active");
  auto listed = [](const std::string& query) { return server().call("GET", "/specs?" + query).body["specs"].size(); };
  EXPECT_EQ(listed("project=specs-p"), 1u);
  EXPECT_EQ(listed("project=specs-p&status=active"), 1u);
  // The spec began as a draft, so its absence here shows that the filter reads the status set by
  // the PATCH.
  EXPECT_EQ(listed("project=specs-p&status=draft"), 0u);
  EXPECT_EQ(listed("project=nobody"), 0u);
}

TEST_F(Routes, StatsProjectsFactsAndTheModel) {
  // The line break checks the Markdown: the second line must be indented by two spaces to stay
  // within its list item.
  add("Use PostgreSQL\nfor every store", "decision", "facts-p");
  add("An old note", "note", "facts-p");
  add("Not a fact", "tool_call", "facts-p");
  std::string superseded = add("Use SQLite", "decision", "facts-p");
  add("Use PostgreSQL only", "decision", "facts-p", superseded);

  auto facts = server().call("GET", "/project-facts?project=facts-p&format=markdown");
  // Of the five memories, three are left: the tool_call is no fact and "Use SQLite" is superseded.
  // Both decisions come before the note, although the note was stored before the second one.
  EXPECT_EQ(facts.body["content"],
            "- **Decision:** Use PostgreSQL\n  for every store\n- **Decision:** Use PostgreSQL only\n- **Note:** An old note\n");
  EXPECT_EQ(server().call("GET", "/project-facts?project=facts-p&format=html").status, 422);

  auto stats = server().call("GET", "/stats");
  // Only a lower bound, because these counts cover the whole shared database; this test alone has
  // stored five.
  EXPECT_GE(stats.body["total_chunks"].get<int>(), 5);
  EXPECT_TRUE(stats.body["total_sessions"].is_number());
  EXPECT_EQ(stats.body["embedding_backend"], "fastembed");
  EXPECT_EQ(stats.body["db_backend"], "postgres");

  auto projects = server().call("GET", "/projects").body["projects"];
  EXPECT_NE(std::find(projects.begin(), projects.end(), "facts-p"), projects.end()) << projects.dump();

  auto before = server().call("GET", "/embedding-status").body;
  EXPECT_EQ(before["downloaded"], false);
  EXPECT_EQ(before["downloading"], false);
  EXPECT_TRUE(before["model"].is_string());
  auto download = server().call("POST", "/download-embedding");
  EXPECT_EQ(download.status, 501);
  // Must hold before the comparison below, since two missing values would both be null and count
  // as equal.
  ASSERT_TRUE(download.body["error"].is_string());
  // The refused download is remembered: the status route repeats the same error text.
  EXPECT_EQ(server().call("GET", "/embedding-status").body["last_error"], download.body["error"]);
}

TEST_F(Routes, BodiesOverTwoMebibytesAre413) {
  // The content alone is 2,097,162 bytes, ten over the 2,097,152 of two mebibytes, so the body is
  // too big whatever the JSON around it adds.
  Json big{{"tool_name", "Write"}, {"tool_input", {{"content", std::string(2 * 1024 * 1024 + 10, 'x')}}}};
  auto r = server().call("POST", "/capture", big);
  EXPECT_EQ(r.status, 413);
  EXPECT_TRUE(r.body["error"].is_string()) << r.text;
  // Small and valid JSON, but an array, so it is refused for its shape with 422 and not for its
  // size.
  auto not_object = server().call("POST", "/capture", Json::array({1}));
  EXPECT_EQ(not_object.status, 422);
}

// A plain TEST without the Routes fixture: the program is run to its end here, so the shared
// server is not needed.
TEST(Start, AnUnusableDatabaseSettingEndsTheStartNamingIt) {
  core::testing::TempDir dir;
  // A complete certificate, key and token leave the database setting as the thing to stop the
  // start.
  auto id = core::companion::testing::make_identity(dir.path());
  std::string url = core::testing::PostgresEnvironment::server().database_url();
  struct Case {
    const char* backend;
    std::string url;
    const char* says;
  } cases[] = {{"", url, "DB_BACKEND must be \"postgres\""},
               {"sqlite", url, "DB_BACKEND must be \"postgres\", not \"sqlite\""},
               {"postgres", "", "DATABASE_URL is empty"},
               {"postgres", "postgresql://x@localhost/db?nosuch=1", "DATABASE_URL: invalid database address"}};
  for (const auto& c : cases) {
    // env puts these settings over the inherited environment, so a DB_BACKEND or DATABASE_URL set
    // outside can't change a case.
    auto r = core::testing::run_command({"env", "PORT=18076", "TLS_CERT_FILE=" + id.cert_file.string(),
                                         "TLS_KEY_FILE=" + id.key_file.string(), "NEUROVEL_BEARER_TOKEN=" + id.token,
                                         std::string("DB_BACKEND=") + c.backend, "DATABASE_URL=" + c.url,
                                         NEUROVEL_SERVER_EXE},
                                        {}, core::testing::Stderr::merge);
    EXPECT_EQ(r.exit_code, 1) << c.says;
    // The message may come on either stream, as stderr is merged into the output.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
