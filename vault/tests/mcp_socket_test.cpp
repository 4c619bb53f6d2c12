/*
 * Sends JSON requests to a vault host over its agent socket and compares the replies, many of them
 * word for word. The fixture fills the vault before each test with secrets that differ in origin,
 * project and agent visibility, and serves it with limits small enough to hit in a test. Requests
 * and the tests' own looks into the vault take the same lock, so a test has to let go of its guard
 * before it waits for a reply. One test calls project_for_cwd() directly, without a socket, for
 * the choice of a project by path.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/base/json.hpp"
#include "core/testing/temp_env.hpp"
#include "socket_host.hpp"
#include "vault/mcp/commands.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using testing::request_reply;

// Secrets of every kind of visibility: hidden from agents, shown to them in a
// project and outside any, made by an agent, and shared by the user.
struct McpSocket : ::testing::Test {
  core::testing::TempDir tmp;
  // A request may have at most 300,000 bytes and take 500 ms, low enough for the tests below to
  // cross both. tmp is declared first because the host works in a directory inside it.
  testing::SocketHost host{tmp.path() / "vault", {.max_bytes = 300'000, .time = std::chrono::milliseconds(500)}};

  void SetUp() override {
    // The guard ends with SetUp; held any longer it would keep the first request waiting.
    auto v = host.vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    auto app = v->add_project("App", "/src/app", "#111").value();
    ASSERT_TRUE(v->add_project("Other", "/elsewhere", "#222"));
    ASSERT_TRUE(v->add_secret({.name = "hidden", .kind = SecretKind::Password, .fields = {{"password", "p1"}}}));
    ASSERT_TRUE(v->add_secret({.name = "in-app", .kind = SecretKind::ApiKey, .fields = {{"token", "t1"}},
                               .ai_accessible = true, .project_id = app.id}));
    ASSERT_TRUE(v->add_secret({.name = "shared", .fields = {{"k", "s1"}}, .ai_accessible = true, .icon = "S",
                               .origin = SecretOrigin::shared}));
    ASSERT_TRUE(v->add_secret({.name = "shared-hidden", .fields = {{"k", "h1"}}, .origin = SecretOrigin::shared}));
    ASSERT_TRUE(v->mcp_add_secret("agent", SecretKind::ApiKey, {{"key", "k1"}}, "made by an agent"));
  }

  std::string send(const std::string& request) { return request_reply(host.mcp_sock(), request); }
  // The guard is a temporary, gone at the end of the return statement, so a send() may follow at
  // once.
  std::vector<AuditEntry> audit() { return host.vault->lock()->db().list_audit_log(-1).value(); }
};

const std::string robot = "\xF0\x9F\xA4\x96";

TEST_F(McpSocket, RequestsAndTheirExactReplies) {
  // The cases share one vault, so order matters near the end: the update sends "k" twice, the last
  // value "s3" wins, and the final read shows it. Columns count from 1: {"cmd":"vault_status"} is
  // 22 characters, so text after it is reported at column 23. The first request ends with a
  // newline and the second does not; both are answered.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"vault_status"})" "\n", R"({"ok":true,"data":{"locked":false}})"},
      {R"({"cmd":"vault_status","extra":[1,2]})", R"({"ok":true,"data":{"locked":false}})"},
      {"{}", R"({"ok":false,"error":"Invalid request: missing field `cmd` at line 1 column 2"})"},
      {R"({"cmd":"vault_status"}{"cmd":"vault_status"})",
       R"({"ok":false,"error":"Invalid request: trailing characters at line 1 column 23"})"},
      {R"({"cmd":"vault_status","cmd":"list_secrets"})",
       R"({"ok":false,"error":"Invalid request: duplicate field `cmd` at line 1 column 42"})"},
      {R"({"cmd":7})", R"({"ok":false,"error":"Invalid request: cmd: invalid type: integer `7`, expected a string at line 1 column 8"})"},
      {"]", R"({"ok":false,"error":"Invalid request: expected value at line 1 column 1"})"},
      {R"({"cmd":"delete_secret","name":"agent"})", R"({"ok":false,"error":"Unknown command: delete_secret"})"},
      // get_secret: name, then the row, then the AI-access flag, then the field.
      {R"({"cmd":"get_secret"})", R"({"ok":false,"error":"Missing name"})"},
      {R"({"cmd":"get_secret","name":"nobody"})", R"({"ok":false,"error":"Secret 'nobody' not found"})"},
      {R"({"cmd":"get_secret","name":"IN-APP"})", R"({"ok":false,"error":"Secret 'IN-APP' not found"})"},
      {R"({"cmd":"get_secret","name":"hidden"})", R"({"ok":false,"error":"Secret 'hidden' is not AI-accessible"})"},
      {R"({"cmd":"get_secret","name":"hidden","field":"password"})",
       R"({"ok":false,"error":"Secret 'hidden' is not AI-accessible"})"},
      {R"({"cmd":"get_secret","name":"in-app","field":"token"})", R"({"ok":true,"data":{"value":"t1"}})"},
      {R"({"cmd":"get_secret","name":"in-app","field":null})", R"({"ok":true,"data":{"fields":{"token":"t1"}}})"},
      {R"({"cmd":"get_secret","name":"in-app","field":"Token"})", R"({"ok":false,"error":"Field 'Token' not found"})"},
      // Writes: name, then fields, and the origin rule on the agent's side.
      {R"({"cmd":"add_secret","fields":{}})", R"({"ok":false,"error":"Missing name"})"},
      {R"({"cmd":"add_secret","name":"n"})", R"({"ok":false,"error":"Missing fields"})"},
      {R"({"cmd":"add_secret","name":"n","fields":{"a":1}})",
       R"({"ok":false,"error":"Invalid request: fields: invalid type: the value of `a` is not a string, expected a string at line 1 column 46"})"},
      {R"({"cmd":"add_secret","name":"hidden","fields":{}})", R"({"ok":false,"error":"Already exists: hidden"})"},
      {R"({"cmd":"update_secret","name":"agent"})", R"({"ok":false,"error":"Missing fields"})"},
      {R"({"cmd":"update_secret","name":"in-app","fields":{"token":"x"}})",
       R"({"ok":false,"error":"Permission denied: 'in-app' is a human-created secret and cannot be modified via MCP"})"},
      {R"({"cmd":"update_secret","name":"nobody","fields":{}})", R"({"ok":false,"error":"Not found: nobody"})"},
      {R"({"cmd":"update_secret","name":"shared-hidden","fields":{"k":"x"}})",
       R"({"ok":false,"error":"Secret 'shared-hidden' is not AI-accessible"})"},
      {R"({"cmd":"get_secret","name":"shared-hidden"})", R"({"ok":false,"error":"Secret 'shared-hidden' is not AI-accessible"})"},
      {R"({"cmd":"update_secret","name":"shared","fields":{"k":"s2","k":"s3"}})",
       R"({"ok":true,"data":{"updated":"shared"}})"},
      {R"({"cmd":"get_secret","name":"shared"})", R"({"ok":true,"data":{"fields":{"k":"s3"}}})"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(send(request), reply) << request;
}

TEST_F(McpSocket, ListsOnlyWhatAgentsMaySeeByWorkingDirectory) {
  // A secret without an icon has no "icon" member at all, and the two hidden secrets appear in
  // none of the lists.
  const Json in_app = {{"kind", "ApiKey"}, {"name", "in-app"}, {"origin", "human"}, {"projects", {"App"}}};
  const Json agent = {{"icon", robot}, {"kind", "ApiKey"}, {"name", "agent"}, {"origin", "claude"},
                      {"projects", Json::array()}};
  const Json shared = {{"icon", "S"}, {"kind", "Generic"}, {"name", "shared"}, {"origin", "shared"},
                       {"projects", Json::array()}};
  // Without a cwd the agent-visible secrets come in name order, whatever their project. Inside a
  // project's path only that project's come, which is none for Other; outside every project, only
  // those assigned to none. "/SRC/app" shows that letter case counts.
  const std::pair<std::string, Json> cases[] = {
      {R"({"cmd":"list_secrets"})", Json::array({agent, in_app, shared})},
      {R"({"cmd":"list_secrets","cwd":null})", Json::array({agent, in_app, shared})},
      {R"({"cmd":"list_secrets","cwd":"/src/app/web"})", Json::array({in_app})},
      {R"({"cmd":"list_secrets","cwd":"/src/application"})", Json::array({in_app})},  // a text prefix
      {R"({"cmd":"list_secrets","cwd":"/elsewhere"})", Json::array()},
      {R"({"cmd":"list_secrets","cwd":"/tmp"})", Json::array({agent, shared})},
      {R"({"cmd":"list_secrets","cwd":"/SRC/app"})", Json::array({agent, shared})},
  };
  for (const auto& [request, listed] : cases)
    EXPECT_EQ(Json::parse(send(request)), (Json{{"ok", true}, {"data", listed}})) << request;
}

TEST(ProjectForCwd, LongestTextPrefixWinsAndTheLastNameBreaksTies) {
  auto project = [](std::string name, std::optional<std::string> path) {
    return Project{.id = name, .name = name, .path = std::move(path)};
  };
  struct Case {
    std::vector<Project> projects;  // in name order
    std::string cwd;
    std::optional<std::string> chosen;
  };
  // In the first two cases "/a" and "/a/b" both begin "/a/b/c", and the longer wins in either
  // order. X and Y tie, so the later one is taken. An empty path begins any text and so matches,
  // while a missing path does not.
  const Case cases[] = {
      {{project("A", "/a"), project("AB", "/a/b")}, "/a/b/c", "AB"},
      {{project("AB", "/a/b"), project("B", "/a")}, "/a/b/c", "AB"},
      {{project("X", "/a/b"), project("Y", "/a/b")}, "/a/b", "Y"},
      {{project("E", ""), project("N", std::nullopt)}, "/anything", "E"},
      {{project("N", std::nullopt)}, "/anything", std::nullopt},
      {{project("P", "/a/b/c")}, "/a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    auto chosen = mcp::project_for_cwd(c.projects, c.cwd);
    EXPECT_EQ(chosen ? std::optional(chosen->name) : std::nullopt, c.chosen) << c.cwd;
  }
}

TEST_F(McpSocket, AgentsWritesAreClaudeSecretsOfAKnownKindOrGeneric) {
  // "apikey" is not the exact kind name "ApiKey", so the secret becomes Generic instead of being
  // refused. The field "a" comes twice and its last value, "2", is kept.
  const auto added = Json::parse(send(R"({"cmd":"add_secret","name":"n","kind":"apikey","icon":"X","notes":"hi",)"
                                      R"("fields":{"a":"1","a":"2"}})"));
  ASSERT_EQ(added["ok"], true) << added;
  EXPECT_EQ(added["data"]["name"], "n");
  EXPECT_EQ(added["data"]["origin"], "claude");
  auto row = host.vault->lock()->db().get_secret_by_name("n").value().value();
  EXPECT_EQ(added["data"]["id"], row.id);
  EXPECT_EQ(row.kind, SecretKind::Generic);
  EXPECT_EQ(row.icon, robot);  // the icon sent with it is not stored
  EXPECT_EQ(row.notes, "hi");
  EXPECT_TRUE(row.ai_accessible);
  EXPECT_EQ(send(R"({"cmd":"get_secret","name":"n"})"), R"({"ok":true,"data":{"fields":{"a":"2"}}})");

  // Only the first ten characters, {"ok":true, are compared, as the new secret's id in the rest is
  // not known beforehand.
  EXPECT_EQ(send(R"({"cmd":"add_secret","name":"m","kind":"SshKey","fields":{}})").substr(0, 10), R"({"ok":true)");
  EXPECT_EQ(host.vault->lock()->db().get_secret_by_name("m").value()->kind, SecretKind::SshKey);

  // On an update the icon sent along is stored, unlike on an add.
  EXPECT_EQ(send(R"({"cmd":"update_secret","name":"agent","fields":{"key":"k2"},"icon":"K"})"),
            R"({"ok":true,"data":{"updated":"agent"}})");
  EXPECT_EQ(host.vault->lock()->db().get_secret_by_name("agent").value()->icon, "K");
  EXPECT_EQ(send(R"({"cmd":"get_secret","name":"agent","field":"key"})"), R"({"ok":true,"data":{"value":"k2"}})");
}

TEST_F(McpSocket, OnlyReadsOfAgentVisibleSecretsAreAudited) {
  const auto before = audit().size();
  // The AI-access flag is checked before the values are read, so the refusal leaves no audit row.
  send(R"({"cmd":"get_secret","name":"hidden"})");
  EXPECT_EQ(audit().size(), before);
  // The field does not exist, yet the read counts: the secret's fields are fetched and logged
  // before the name is looked for among them.
  send(R"({"cmd":"get_secret","name":"in-app","field":"missing"})");
  auto rows = audit();
  ASSERT_EQ(rows.size(), before + 1);
  EXPECT_EQ(rows.front().action, "mcp_read");
  EXPECT_EQ(rows.front().caller, "mcp");
  EXPECT_EQ(rows.front().secret_name, "in-app");
}

TEST_F(McpSocket, ALockedVaultAnswersOnlyItsStatusAfterTheEarlierChecks) {
  // The first lock() takes the guard on the shared manager, the second locks the vault itself; the
  // guard is gone when the statement ends.
  host.vault->lock()->lock();
  // The command and its required members are checked before the lock, the secret's name only after
  // it. So "nobody" and "hidden" get the same answer here, unlike in an unlocked vault.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"vault_status"})", R"({"ok":true,"data":{"locked":true}})"},
      {R"({"cmd":"list_secrets","cwd":"/src/app"})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"get_secret"})", R"({"ok":false,"error":"Missing name"})"},
      {R"({"cmd":"get_secret","name":"nobody"})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"get_secret","name":"hidden"})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"add_secret","name":"n"})", R"({"ok":false,"error":"Missing fields"})"},
      {R"({"cmd":"add_secret","name":"n","fields":{}})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"update_secret","name":"in-app","fields":{}})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"nope"})", R"({"ok":false,"error":"Unknown command: nope"})"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(send(request), reply) << request;
}

TEST_F(McpSocket, RequestsAreReadWholeWithinTheirLimits) {
  using std::chrono::milliseconds;
  // Larger than one read, in chunks with pauses: read to its end all the same.
  const std::string value(200'000, 'v');
  const std::string big = R"({"cmd":"add_secret","name":"big","fields":{"v":")" + value + R"("}})";
  // Pieces of 70,000, 70,000 and 60,051 bytes; the 100 ms pauses between them stay within the 500
  // ms allowed.
  const std::vector<std::string> chunks{big.substr(0, 70'000), big.substr(70'000, 70'000), big.substr(140'000)};
  EXPECT_EQ(Json::parse(request_reply(host.mcp_sock(), chunks, milliseconds(100)))["ok"], true);
  EXPECT_EQ(Json::parse(send(R"({"cmd":"get_secret","name":"big","field":"v"})"))["data"]["value"], value);

  // Braces and quotes inside a text end nothing, whichever chunk they fall in.
  EXPECT_EQ(request_reply(host.mcp_sock(), {R"({"cmd":"add_secret","name":"q","fields":{"v":"x\"}})", R"({[\\"}})"},
                          milliseconds(100)).substr(0, 10),
            R"({"ok":true)");
  // The first quote inside the text is escaped and belongs to it. The two backslashes further on
  // are one escaped backslash, so the quote after them does end the text, and only then do the
  // braces count.
  EXPECT_EQ(send(R"({"cmd":"get_secret","name":"q","field":"v"})"), R"({"ok":true,"data":{"value":"x\"}}{[\\"}})");

  // The value alone is 400,000 bytes, over the 300,000 allowed; the lookup of "huge" further down
  // shows that nothing of it was stored.
  const std::string too_big = R"({"cmd":"add_secret","name":"huge","fields":{"v":")" + std::string(400'000, 'v') + "\"}}";
  EXPECT_EQ(send(too_big), R"({"ok":false,"error":"Invalid request: request larger than 300000 bytes"})");
  // The 800 ms pause outlasts the 500 ms limit, so time runs out before the second piece is sent.
  EXPECT_EQ(request_reply(host.mcp_sock(), {R"({"cmd":)", R"("vault_status"})"}, milliseconds(800)),
            R"({"ok":false,"error":"Invalid request: request not complete within 500 ms"})");
  // What came before the peer closed is the request.
  EXPECT_EQ(request_reply(host.mcp_sock(), {R"({"cmd":"vault_status")"}, {}, true),
            R"({"ok":false,"error":"Invalid request: EOF while parsing an object at line 1 column 21"})");
  EXPECT_EQ(request_reply(host.mcp_sock(), {}, {}, true), "");  // nothing sent, nothing answered
  EXPECT_EQ(host.vault->lock()->db().get_secret_by_name("huge").value(), std::nullopt);
  // The host still serves after the refused and abandoned requests.
  EXPECT_EQ(send(R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":false}})");
}

TEST_F(McpSocket, EveryRequestWaitsForTheVaultLock) {
  // This guard outlives reply, whose destructor waits for the send to finish. Leaving the test
  // with the lock still held would get stuck there, so the checks before the release must not be
  // ASSERTs.
  auto held = host.vault->lock();
  auto reply = std::async(std::launch::async, [&] { return send(R"({"cmd":"nope"})"); });
  // Even an unknown command, which needs nothing from the vault, gets no reply while the lock is
  // held.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(host.vault->waiting(), 1u);
  { auto released = std::move(held); }
  // get() blocks until the reply is in, so it has to come after the release above.
  EXPECT_EQ(reply.get(), R"({"ok":false,"error":"Unknown command: nope"})");
}

}  // namespace
}  // namespace lockmere
