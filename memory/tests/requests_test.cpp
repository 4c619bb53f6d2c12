// The commands that call the memory server, against a recording HTTPS
// stand-in: what each sends (method, target with its form-encoded query,
// body, bearer token), that any JSON answer is the result whatever its
// status, and the texts of each way the request procedure fails.

#include <filesystem>
#include <string>
#include <vector>

#include "memory/tests/command_fixture.hpp"

namespace neurovel::testing {
namespace {

struct Sent {
  const char* command;
  Json args;
  const char* method;
  std::string target;
  std::string body;  // compact JSON; empty: none
};

class NeurovelRequests : public NeurovelCommands {
 protected:
  // Every method and path the commands use answers `{"ok":1}`.
  void SetUp() override {
    NeurovelCommands::SetUp();
    std::vector<fakes::FakeRoute> routes;
    // Each path is registered for all four methods, 56 routes in all, so a command using the wrong
    // method still gets an answer and fails on the method comparison instead. Paths are listed in
    // their encoded form, as they appear in the request.
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"})
      for (const char* path : {"/health", "/memories", "/memories/m%201", "/stats", "/projects", "/project-facts",
                               "/embedding-status", "/download-embedding", "/pipeline/status", "/specs",
                               "/specs/s%2F1", "/specs/%2E%2E", "/specs/s%2F1/tasks", "/tasks/t%3F1/complete"})
        routes.push_back({.method = method, .path = path, .body = R"({"ok":1})"});
    serve(std::move(routes));
  }
};

// Ids travel in the path only, while the other arguments of the writing commands form the body,
// with specType renamed to spec_type. Body keys are compared in alphabetical order, but the
// entries of `blocks` keep the caller's order: c, a, b.
TEST_F(NeurovelRequests, EachCommandSendsItsMethodTargetAndBody) {
  // Values with reserved characters show the form encoding: "my proj&x=1" becomes my+proj%26x%3D1,
  // and the plus in "a+b c" becomes %2B while its blank becomes a plus. A limit of 0 is sent as 0,
  // not replaced by the default 50.
  const Json all = {{"project", "my proj&x=1"}, {"memoryType", "note"}, {"search", "a+b c"},
                    {"includeSuperseded", true}, {"limit", 0},         {"offset", 7}};
  // Null counts as absent, so limit and offset fall back to 50 and 0, whereas an empty string is
  // still sent, as in `project=`. A false includeSuperseded is left out. For get_specs the status
  // "all" means no filter, but only in that exact spelling: "All" is passed on, and so is a search
  // for "all". In paths a blank becomes %20 rather than a plus, a slash inside an id becomes %2F
  // so it cannot split the segment, and ".." becomes %2E%2E so it is not taken as the parent
  // folder.
  const std::vector<Sent> table{
      {"get_memories", Json::object(), "GET", "/memories?limit=50&offset=0", ""},
      {"get_memories", {{"limit", nullptr}, {"offset", nullptr}, {"includeSuperseded", nullptr}}, "GET",
       "/memories?limit=50&offset=0", ""},
      {"get_memories", all, "GET",
       "/memories?project=my+proj%26x%3D1&memory_type=note&search=a%2Bb+c&include_superseded=true&limit=0&offset=7",
       ""},
      {"get_memories", {{"project", ""}, {"includeSuperseded", false}}, "GET", "/memories?project=&limit=50&offset=0",
       ""},
      {"get_memories", {{"search", "all"}, {"limit", 4294967295u}}, "GET",
       "/memories?search=all&limit=4294967295&offset=0", ""},
      {"delete_memory", {{"id", "m 1"}}, "DELETE", "/memories/m%201", ""},
      {"get_stats", Json::object(), "GET", "/stats", ""},
      {"get_projects", Json::object(), "GET", "/projects", ""},
      {"get_embedding_status", Json::object(), "GET", "/embedding-status", ""},
      {"download_embedding_model", Json::object(), "POST", "/download-embedding", ""},
      {"get_pipeline_status", Json::object(), "GET", "/pipeline/status", ""},
      {"get_specs", {{"project", "a b&c"}}, "GET", "/specs?project=a+b%26c", ""},
      {"get_specs", {{"project", ""}, {"status", nullptr}}, "GET", "/specs?project=", ""},
      {"get_specs", {{"project", "p"}, {"status", "all"}}, "GET", "/specs?project=p", ""},
      {"get_specs", {{"project", "p"}, {"status", "All"}}, "GET", "/specs?project=p&status=All", ""},
      {"get_specs", {{"project", "p"}, {"status", ""}}, "GET", "/specs?project=p&status=", ""},
      {"get_spec", {{"specId", "s/1"}}, "GET", "/specs/s%2F1", ""},
      {"get_spec", {{"specId", ".."}}, "GET", "/specs/%2E%2E", ""},
      {"create_spec", {{"title", "T"}, {"description", ""}, {"project", "p"}, {"specType", "bug"}}, "POST", "/specs",
       R"({"description":"","project":"p","spec_type":"bug","title":"T"})"},
      {"update_spec_status_cmd", {{"specId", "s/1"}, {"status", "whatever"}}, "PATCH", "/specs/s%2F1",
       R"({"status":"whatever"})"},
      {"add_task",
       {{"specId", "s/1"}, {"title", ""}, {"description", "d"}, {"priority", -1}, {"blocks", {"c", "a", "b"}}}, "POST",
       "/specs/s%2F1/tasks", R"({"blocks":["c","a","b"],"description":"d","priority":-1,"title":""})"},
      {"add_task", {{"specId", "s/1"}, {"title", "t"}, {"description", ""}, {"priority", 7}, {"blocks", Json::array()}},
       "POST", "/specs/s%2F1/tasks", R"({"blocks":[],"description":"","priority":7,"title":"t"})"},
      {"complete_task_cmd", {{"taskId", "t?1"}, {"notes", ""}}, "POST", "/tasks/t%3F1/complete", R"({"notes":""})"},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    EXPECT_EQ(outcome(row.command, row.args), R"({"ok":1})") << row.command << ' ' << row.args.dump();
    auto seen = peer->wait_for(i + 1);
    ASSERT_EQ(seen.size(), i + 1) << row.command;
    const auto& r = seen[i];
    EXPECT_EQ(r.method, row.method) << row.command;
    EXPECT_EQ(r.target, row.target) << row.command;
    EXPECT_EQ(r.body, row.body) << row.command;
    ASSERT_NE(r.header("Authorization"), nullptr);
    EXPECT_EQ(*r.header("Authorization"), "Bearer " + kToken);
    const auto* type = r.header("Content-Type");
    // Content-Type is expected only with a body: download_embedding_model is a POST without one
    // and must not send the header.
    EXPECT_EQ(type ? *type : "", row.body.empty() ? "" : "application/json") << row.command;
  }
}

// The header must be missing altogether, unlike the case of a missing token file, where it is sent
// with nothing after the scheme.
TEST_F(NeurovelRequests, TheHealthProbeCarriesNoToken) {
  EXPECT_EQ(outcome("get_health"), R"({"ok":1})");
  auto seen = peer->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/health");
  EXPECT_EQ(seen[0].header("Authorization"), nullptr);
}

TEST_F(NeurovelRequests, WithoutATokenFileTheHeaderIsBearerAlone) {
  // The file goes away after SetUp, so the command has to cope with its absence when it runs; the
  // request is still sent.
  std::filesystem::remove(sidecar_kit::tls::token_path(profile));
  EXPECT_EQ(outcome("get_stats"), R"({"ok":1})");
  auto seen = peer->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  // "Bearer " on the wire; a header's trailing blank is not part of its value.
  EXPECT_EQ(*seen[0].header("Authorization"), "Bearer");
}

// The error is the system's text for a missing file, and the empty record shows that the command
// gives up before sending. get_health is included because it needs the certificate even though it
// carries no token.
TEST_F(NeurovelRequests, WithoutServerCrtNothingIsSent) {
  std::filesystem::remove(sidecar_kit::tls::cert_path(profile));
  for (const char* command : {"get_stats", "get_health", "download_embedding_model"})
    EXPECT_EQ(outcome(command), "error: No such file or directory (os error 2)") << command;
  EXPECT_TRUE(received().empty());
}

// A stand-in answering `status` and `body` on every path used here.
class NeurovelAnswers : public NeurovelCommands {
 protected:
  // May be called again within a test: the commands that follow get the new answer.
  void answer_with(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::vector<fakes::FakeRoute> routes;
    for (auto [method, path] : {std::pair{"GET", "/stats"}, std::pair{"PATCH", "/specs/x"},
                                std::pair{"GET", "/project-facts"}, std::pair{"DELETE", "/memories/x"}})
      routes.push_back({.method = method, .path = path, .status = status, .headers = headers, .body = body});
    serve(std::move(routes));
  }
};

TEST_F(NeurovelAnswers, AnyJsonIsTheResultWhateverItsStatus) {
  answer_with(404, R"({"error":"not found","detail":[1,2]})");
  EXPECT_EQ(outcome("update_spec_status_cmd", {{"specId", "x"}, {"status", "active"}}),
            R"({"error":"not found","detail":[1,2]})");
  EXPECT_EQ(outcome("delete_memory", {{"id", "x"}}), R"({"error":"not found","detail":[1,2]})");
}

// Covers a success with HTML, a server error with plain text and a 204 with no body at all. The
// message is the same for the three, so the status does not show in it.
TEST_F(NeurovelAnswers, ABodyThatIsNotJsonFailsToDecode) {
  for (auto [status, body] : {std::pair{200, "<html>"}, std::pair{500, "Internal Server Error"}, std::pair{204, ""}}) {
    answer_with(status, body);
    EXPECT_EQ(outcome("get_stats"), "error: error decoding response body") << status;
  }
}

TEST_F(NeurovelAnswers, ProjectFactsAreTheTextOfContent) {
  answer_with(200, R"({"content":"# Facts\n- a","project":"p"})");
  // The result is itself JSON, so the text comes back in quotes and its line break as a backslash
  // and an n.
  EXPECT_EQ(outcome("get_project_facts", {{"project", "p q"}}), R"("# Facts\n- a")");
  EXPECT_EQ(received().at(0).target, "/project-facts?project=p+q&format=markdown");
  // Null, a number and a missing key fail alike, and so do an array and a bare string, which are
  // valid JSON but have no fields to look up.
  for (const char* body : {R"({"content":null})", R"({"content":3})", R"({"text":"x"})", R"(["content"])", R"("x")"}) {
    answer_with(200, body);
    EXPECT_EQ(outcome("get_project_facts", {{"project", ""}}), "error: Missing 'content' field in response") << body;
  }
}

TEST_F(NeurovelCommands, AStoppedServerFailsAtOnceWithTheClientsText) {
  serve({});
  const auto port = peer->port();
  peer.reset();
  const auto url = "https://localhost:" + std::to_string(port);
  EXPECT_EQ(outcome("get_pipeline_status"), "error: error sending request for url (" + url + "/pipeline/status)");
  // The URL in the message is the full target, including the default query added for missing
  // arguments.
  EXPECT_EQ(outcome("get_memories"), "error: error sending request for url (" + url + "/memories?limit=50&offset=0)");
}

}  // namespace
}  // namespace neurovel::testing
