/*
 * Checks the JSON-RPC layer as plain strings, with no process or pipe: answer_opening takes a
 * message before the session exists, and answer takes one afterwards. The handshake tests read
 * `started` in the opening reply to tell a completed initialize from a ping that was merely
 * answered. The message tests compare whole reply texts, so key order and spacing count, and
 * std::nullopt means that nothing is to be written. Tests whose tool calls look for a vault first
 * set up an IsolatedEnv, whose home has either no vault socket or one held by a SilentVault.
 */
#include <gtest/gtest.h>

#include "core/base/json.hpp"
#include "core/testing/temp_env.hpp"
#include "vault-mcp/jsonrpc.hpp"
#include "vault-mcp/tests/silent_vault.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

// `params` is pasted in as it stands, so it must already be JSON text. The id is fixed at 1, which
// the handshake test expects back.
std::string initialize(const std::string& params) {
  return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}";
}

TEST(Handshake, AgreesOnAVersionItSpeaks) {
  // A version the server speaks is echoed; for others it offers 2025-03-26 instead of failing. The
  // last two rows ask for one later and one earlier than the spoken versions, and both get the
  // same offer.
  const std::pair<std::string, std::string> cases[] = {
      {"2025-03-26", "2025-03-26"},
      {"2024-11-05", "2024-11-05"},
      {"2025-06-18", "2025-03-26"},
      {"1999-01-01", "2025-03-26"},
  };
  for (const auto& [asked, agreed] : cases) {
    auto reply = answer_opening(initialize(R"({"protocolVersion":")" + asked +
                                           R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}})"));
    // Must stop the test on failure, because the lines below dereference the reply.
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_TRUE(reply->started);
    const Json r = Json::parse(reply->reply);
    EXPECT_EQ(r["id"], 1);
    EXPECT_EQ(r["result"]["protocolVersion"], agreed) << asked;
  }
  // The version alone is enough to open a session: capabilities and clientInfo are left out here
  // and the reply is still a result. If it were an error, value() would throw and fail the test.
  const Json full = Json::parse(answer_opening(initialize(R"({"protocolVersion":"2025-03-26"})")).value().reply);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(full["result"]["capabilities"], (Json{{"tools", Json::object()}}));
  EXPECT_EQ(full["result"]["instructions"],
            "Lockmere vault integration (Belmorix Suite by Tindleworks). Use vault_status to check if the vault is "
            "unlocked, list_secrets to see available secrets, and get_secret to retrieve specific credentials.");
}

TEST(Handshake, APingIsAnsweredAndInitializeIsStillAwaited) {
  // The id comes back in the type it was sent, number or string, and a ping may carry empty params
  // or none.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"p","method":"ping","params":{}})", R"({"jsonrpc":"2.0","id":"p","result":{}})"},
  };
  for (const auto& [line, reply] : cases) {
    auto r = answer_opening(line);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->reply, reply);
    // A ping must not count as the handshake; otherwise the session would open without an agreed
    // version.
    EXPECT_FALSE(r->started) << line;
  }
}

TEST(Handshake, AnythingButAnInitializeRequestFails) {
  // A message without an id is a notification, so neither the bare ping nor the initialize without
  // an id counts as a request. A batch is refused at this stage even when an initialize is inside
  // it.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"jsonrpc":"2.0","method":"ping"})", "expected initialize request, got method ping"},
      {R"({"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
       "expected initialize request, got method initialize"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"initialize"}])", "expected initialize request, got another message"},
      {initialize("{}"), "invalid initialize request: missing field `protocolVersion`"},
      {"{", "invalid JSON-RPC message: EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& [line, why] : cases) {
    auto r = answer_opening(line);
    // error() may be read only when there is no value, so a reply that succeeds ends the test
    // here.
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().message(), why);
  }
}

TEST(Messages, AnswersAndJsonRpcErrors) {
  // No vault is running here: tools that reach it answer the not-running text.
  core::testing::IsolatedEnv env;
  // The result object by itself; each case wraps it in its own id. A vault that cannot be reached
  // gives a normal result with isError false, not a JSON-RPC error, so the text gets through to
  // the caller as tool output.
  const std::string not_running =
      R"({"content":[{"type":"text","text":"Error: Lockmere app is not running. Please open Lockmere first."}],"isError":false})";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"vault_status"}})",
       R"({"jsonrpc":"2.0","id":5,"result":)" + not_running + "}"},
      {R"({"jsonrpc":"2.0","id":"q\"\u00e9","method":"tools/call","params":{"name":"vault_status"}})",
       R"({"jsonrpc":"2.0","id":"q\")" "\xC3\xA9" R"(","result":)" + not_running + "}"},
      {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"tools/call","params":{"name":"vault_status"}})",
       R"({"jsonrpc":"2.0","id":-9223372036854775808,"result":)" + not_running + "}"},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"tools/call","params":{"name":"vault_status"}})",
       R"({"jsonrpc":"2.0","id":18446744073709551615,"result":)" + not_running + "}"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"get_secret","arguments":{"name":"a","name":"b"}}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"failed to deserialize parameters: duplicate field `name`"}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_secrets","arguments":[1]}})",
       R"({"jsonrpc":"2.0","id":7,"result":)" + not_running + "}"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"get_secret","arguments":"x"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"failed to deserialize parameters: invalid type: string \"x\", expected struct GetSecretParams"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{}})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"missing tool name"}})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32600,"message":"already initialized"}})"},
      {R"({"jsonrpc":"1.0","id":11,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {"{oops", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: key must be a string at line 1 column 2"}})"},
      {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"result":{}}])"},
      {R"([{"jsonrpc":"2.0","method":"notifications/x"}])", std::nullopt},
  };
  // Both sides are optionals, so an expected std::nullopt fails against any reply, even an empty
  // string.
  for (const auto& [line, reply] : cases) EXPECT_EQ(answer(line), reply) << line;
}

TEST(Messages, EveryToolOnAVaultThatDoesNotAnswerGetsTheTimeOutText) {
  core::testing::IsolatedEnv env;
  // The directory must exist before SilentVault binds its socket there. With no preference file in
  // the fresh home, this is where the client looks.
  std::filesystem::create_directories(env.home() / ".lockmere");
  testing::SilentVault vault(env.home() / ".lockmere" / "mcp.sock", testing::Silence::holds);
  // Without a listener the tools would give the not-running text, and the time limit would not be
  // tested.
  ASSERT_TRUE(vault.listening());
  // Each tool gets the arguments it requires, because a call whose arguments do not fit is refused
  // before it reaches the vault.
  const std::string calls[] = {
      R"({"name":"vault_status"})",
      R"({"name":"list_secrets"})",
      R"({"name":"get_secret","arguments":{"name":"a"}})",
      R"({"name":"add_secret","arguments":{"name":"a","fields":{}}})",
      R"({"name":"update_secret","arguments":{"name":"a","fields":{}}})",
  };
  for (const auto& params : calls) {
    const auto start = std::chrono::steady_clock::now();
    // The limit passed in is the one quoted in the text: 30ms gives "within 30 ms".
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + params + "}", 30ms),
              R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Error: Lockmere did not answer )"
              R"(within 30 ms"}],"isError":false}})")
        << params;
    // Far above the 30 ms limit to allow for a slow machine, yet below the 20 s after which
    // SilentVault closes its connections, so a call that ended only by that release fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << params;
  }
}

}  // namespace
}  // namespace lockmere_mcp
