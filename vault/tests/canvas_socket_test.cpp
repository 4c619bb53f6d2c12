/*
 * Sends JSON commands to the canvas socket of a host running in the test and compares the replies,
 * mostly byte for byte. The fixture opens a vault with two secrets, and the tests reach the same
 * vault directly through its lock to add secrets or read the audit log. Such a guard has to be
 * gone before a request that needs the vault is sent, or the request waits for it; the last test
 * uses just that.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/base/json.hpp"
#include "core/testing/temp_env.hpp"
#include "socket_host.hpp"

namespace lockmere {
namespace {

using core::json::Json;
using testing::request_reply;

// The host is declared after the directory it lives in, so it is destroyed first.
struct CanvasSocket : ::testing::Test {
  core::testing::TempDir tmp;
  testing::SocketHost host{tmp.path() / "vault"};

  // The guard v ends with this function, leaving the vault unlocked and free for the requests.
  void SetUp() override {
    auto v = host.vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    ASSERT_TRUE(v->add_secret({.name = "hidden", .kind = SecretKind::Password,
                               .fields = {{"password", "p1"}, {"user", "u1"}}}));
    ASSERT_TRUE(v->mcp_add_secret("agent", SecretKind::ApiKey, {{"key", "k1"}}, ""));
  }
  std::string send(const std::string& request) { return request_reply(host.canvas_sock(), request); }
};

// The cases run in order and share one vault, so each sees the state its predecessors left. A
// wrong password leaves the vault as it was, open or locked, and locking twice succeeds. Error
// columns count from 1: in {"cmd":} the stray brace is the eighth character.
TEST_F(CanvasSocket, CommandsAndTheirExactReplies) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"vault_status"})", R"({"ok":true,"data":{"locked":false,"secret_count":2}})"},
      {R"({"cmd":})", R"({"ok":false,"error":"Invalid JSON: expected value at line 1 column 8"})"},
      {R"({"name":"x"})", R"({"ok":false,"error":"Invalid JSON: missing field `cmd` at line 1 column 12"})"},
      {R"({"cmd":"get_secret"})", R"({"ok":false,"error":"Unknown command: get_secret"})"},
      {R"({"cmd":"get_secret_fields"})", R"({"ok":false,"error":"Missing name"})"},
      // The canvas acts for the user: secrets hidden from agents are read too.
      {R"({"cmd":"get_secret_fields","name":"hidden"})", R"({"ok":true,"data":{"fields":["password","user"]}})"},
      {R"({"cmd":"get_secret_fields","name":"hidden","field":"user"})", R"({"ok":true,"data":{"value":"u1"}})"},
      {R"({"cmd":"get_secret_fields","name":"hidden","field":"pin"})", R"({"ok":false,"error":"Field 'pin' not found"})"},
      {R"({"cmd":"get_secret_fields","name":"nobody"})", R"({"ok":false,"error":"Not found: nobody"})"},
      {R"({"cmd":"unlock_vault"})", R"({"ok":false,"error":"Missing password"})"},
      {R"({"cmd":"unlock_vault","password":"wrong"})",
       R"({"ok":false,"error":"Encryption error: Wrong password or corrupt vault"})"},
      {R"({"cmd":"vault_status"})", R"({"ok":true,"data":{"locked":false,"secret_count":2}})"},
      {R"({"cmd":"lock_vault"})", R"({"ok":true,"data":{"locked":true}})"},
      {R"({"cmd":"lock_vault"})", R"({"ok":true,"data":{"locked":true}})"},
      {R"({"cmd":"vault_status"})", R"({"ok":true,"data":{"locked":true,"secret_count":0}})"},
      {R"({"cmd":"list_all_secrets"})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"get_secret_fields","name":"hidden"})", R"({"ok":false,"error":"Vault is locked"})"},
      {R"({"cmd":"unlock_vault","password":"wrong"})",
       R"({"ok":false,"error":"Encryption error: Wrong password or corrupt vault"})"},
      {R"({"cmd":"vault_status"})", R"({"ok":true,"data":{"locked":true,"secret_count":0}})"},
      {R"({"cmd":"unlock_vault","password":"pw"})", R"({"ok":true,"data":{"unlocked":true}})"},
      {R"({"cmd":"get_secret_fields","name":"agent","field":"key"})", R"({"ok":true,"data":{"value":"k1"}})"},
  };
  // The last unlock left the vault open, which is what the other socket must report; its status
  // has no secret count.
  for (const auto& [request, reply] : cases) EXPECT_EQ(send(request), reply) << request;
  // The lock and unlock are the whole app's: mcp.sock sees them.
  EXPECT_EQ(request_reply(host.mcp_sock(), R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":false}})");
}

TEST_F(CanvasSocket, ListsEverySecretAsItsSortedRecord) {
  // The guard is a temporary that ends with this statement, so the list request below can take the
  // lock.
  const auto all = host.vault->lock()->db().list_secrets().value();
  Json expected = Json::array();
  for (const auto& s : all) expected.push_back(Json(to_json(s)));
  const std::string reply = send(R"({"cmd":"list_all_secrets"})");
  // Both sides use to_json, so this checks the framing, order and completeness of the list; the
  // literal checks below pin the record's own form.
  EXPECT_EQ(reply, R"({"ok":true,"data":)" + core::json::compact(expected) + "}");
  EXPECT_NE(reply.find(R"("ai_accessible":false)"), std::string::npos);
  EXPECT_LT(reply.find(R"("ai_accessible")"), reply.find(R"("created_at")"));  // alphabetical keys
}

TEST_F(CanvasSocket, ReadsAreAuditedAsTheCanvas) {
  send(R"({"cmd":"get_secret_fields","name":"hidden"})");
  send(R"({"cmd":"get_secret_fields","name":"hidden","field":"user"})");
  // Adding secrets is logged too, so the two rows must be the newest for these checks to hold.
  // Asking for field names alone counts as a read, just like asking for a value.
  auto rows = host.vault->lock()->db().list_audit_log(2).value();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.action, "read");
    EXPECT_EQ(r.caller, "canvas");
    EXPECT_EQ(r.secret_name, "hidden");
  }
}

// What a pane showed, with every value an agent may hold taken out: those
// of AI-accessible secrets, and those agents may have written.
TEST_F(CanvasSocket, RedactTextWithholdsTheValuesAnAgentMayHold) {
  {
    // Each secret stands for one rule: github is open to agents, bank is not, team is withheld for
    // its shared origin, and made was written by an agent. The pin ab1 belongs to github but is so
    // short that it stays in the text.
    auto v = host.vault->lock();
    ASSERT_TRUE(v->add_secret({.name = "github", .kind = SecretKind::ApiKey,
                               .fields = {{"token", "ghp_abc123"}, {"user", "octo-cat"}, {"pin", "ab1"}},
                               .ai_accessible = true}));
    ASSERT_TRUE(v->add_secret({.name = "bank", .kind = SecretKind::Password, .fields = {{"pin", "98765432"}}}));
    ASSERT_TRUE(v->add_secret({.name = "team", .kind = SecretKind::Generic, .fields = {{"v", "shared-77"}},
                               .origin = SecretOrigin::shared}));
    ASSERT_TRUE(v->mcp_add_secret("made", SecretKind::ApiKey, {{"key", "agent-wrote-it"}}, ""));
  }
  const auto audit_rows = [&] { return host.vault->lock()->db().list_audit_log(1000).value().size(); };
  // Counted after the adds above, which write rows of their own.
  const std::size_t before = audit_rows();
  const std::string W = R"([vault value withheld])";
  // In the case with "more", ghp_ab could be the start of ghp_abc123, so its 6 characters are
  // reported as held and left out of the text. Without "more" nothing can follow, and the same
  // characters are returned.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"redact_text"})", R"({"ok":false,"error":"Missing text"})"},
      {R"({"cmd":"redact_text","text":"ghp_abc123 for octo-cat, pin ab1\nbank 98765432 team shared-77 made agent-wrote-it\nghp_abc123"})",
       R"({"ok":true,"data":{"text":")" + W + " for " + W + R"(, pin ab1\nbank 98765432 team )" + W + " made " + W +
           R"(\n)" + W + R"("}})"},
      // More of the pane's output follows: a value's beginning at the end waits for it.
      {R"({"cmd":"redact_text","text":"token ghp_ab","more":true})", R"({"ok":true,"data":{"held":6,"text":"token "}})"},
      {R"({"cmd":"redact_text","text":"token ghp_ab"})", R"({"ok":true,"data":{"text":"token ghp_ab"}})"},
      {R"({"cmd":"redact_text","text":5})",
       R"({"ok":false,"error":"Invalid JSON: text: invalid type: integer `5`, expected a string at line 1 column 29"})"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(send(request), reply) << request;
  EXPECT_EQ(audit_rows(), before) << "it reads no value out";
  send(R"({"cmd":"lock_vault"})");
  // Without an open vault the values can't be known, so the request fails instead of returning the
  // text unchanged.
  EXPECT_EQ(send(R"({"cmd":"redact_text","text":"ghp_abc123"})"), R"({"ok":false,"error":"Vault is locked"})");
}

// An agent's tool result shows a value as JSON writes it, and the pane's
// cleaned text keeps only printable ASCII of it.
TEST_F(CanvasSocket, RedactTextWithholdsAValueAsAPaneShowsIt) {
  // Holds a quote, a backslash and a line feed, which JSON escapes, and a two-byte letter, which
  // cleaning drops.
  const std::string value = "pa\"ss\\\n\xC3\xB6-42";  // pa"ss\ LF ö-42
  ASSERT_TRUE(host.vault->lock()->mcp_add_secret("odd", SecretKind::Password, {{"password", value}}, ""));
  const std::string W = "[vault value withheld]";
  // The four forms are the raw value, its JSON spelling, and each of these with the two-byte
  // letter gone. In the JSON cases the raw literals keep backslashes as typed, so the letter's
  // bytes need an ordinary literal in between.
  const std::pair<std::string, std::string> cases[] = {
      {"raw " + value, "raw " + W},
      {R"(json {"password": "pa\"ss\\\n)" "\xC3\xB6" R"(-42"})", R"(json {"password": ")" + W + R"("})"},
      {R"(cleaned {"password": "pa\"ss\\\n-42"})", R"(cleaned {"password": ")" + W + R"("})"},
      {"cleaned raw pa\"ss\\\n-42", "cleaned raw " + W},
  };
  for (const auto& [shown, expected] : cases) {
    // The library escapes the text on the way out and decodes the reply, so the table can hold
    // both as plain text.
    const auto reply = Json::parse(send(core::json::compact(Json{{"cmd", "redact_text"}, {"text", shown}})));
    EXPECT_EQ(reply["data"]["text"], expected) << shown;
  }
}

// Cleaned to printable ASCII, a value of Cyrillic letters and a year is the
// year alone: output that shows a year keeps it.
TEST_F(CanvasSocket, RedactTextKeepsWhatIsLeftOfAValueMostlyBeyondAscii) {
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // 2. Six letters of two bytes and four digits make 16 bytes, of which cleaning leaves 4.
  const std::string value = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C" "2024";  // a Russian word, then 2024
  ASSERT_TRUE(host.vault->lock()->mcp_add_secret("ru", SecretKind::Password, {{"password", value}}, ""));
  // The bare year stays, but the full value is still withheld.
  const std::pair<std::string, std::string> cases[] = {
      {"built in 2024", "built in 2024"},
      {"raw " + value, "raw [vault value withheld]"},
  };
  for (const auto& [shown, expected] : cases) {
    const auto reply = Json::parse(send(core::json::compact(Json{{"cmd", "redact_text"}, {"text", shown}})));
    EXPECT_EQ(reply["data"]["text"], expected) << shown;
  }
}

// Uses EXPECT throughout: an early return would destroy status before held, and its destructor
// would wait for a reply that needs the lock.
TEST_F(CanvasSocket, OnlyVaultWorkWaitsForTheLock) {
  auto held = host.vault->lock();
  auto status = std::async(std::launch::async, [&] { return send(R"({"cmd":"vault_status"})"); });
  // Refusals need no lock and come back while it is held.
  EXPECT_EQ(send(R"({"cmd":"nope"})"), R"({"ok":false,"error":"Unknown command: nope"})");
  // A known command is refused here as well, since its missing password shows before the vault is
  // needed.
  EXPECT_EQ(send(R"({"cmd":"unlock_vault"})"), R"({"ok":false,"error":"Missing password"})");
  EXPECT_EQ(send("]"), R"({"ok":false,"error":"Invalid JSON: expected value at line 1 column 1"})");
  // The timeout shows the status request is unanswered, and the count of one waiter shows that it
  // is stopped at the lock and that the refusals left none behind.
  EXPECT_EQ(status.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(host.vault->waiting(), 1u);
  { auto released = std::move(held); }
  // Moving the guard into the inner scope released the lock, so the waiting request now finishes
  // with the normal reply.
  EXPECT_EQ(status.get(), R"({"ok":true,"data":{"locked":false,"secret_count":2}})");
}

}  // namespace
}  // namespace lockmere
