/*
 * Runs the real server program for a test and talks to it over HTTPS with its certificate pinned.
 * Constructing a MemoryServer fills in the database settings, starts the program in a temporary
 * directory and builds the client from the identity it was given. Requests go through call(), and
 * tool() builds on it to unwrap a JSON-RPC tool result into the same Reply. Check started() before
 * relying on any answer.
 */
#pragma once
// The memory server program under test, on the executable's PostgreSQL
// (core/testing/postgres.hpp), with an HTTPS client that trusts it.

#include <map>
#include <optional>
#include <string>

#include "core/base/json.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/net/client.hpp"
#include "core/testing/postgres.hpp"
#include "core/testing/temp_env.hpp"

namespace neurovel::testing {

// A status of 0 means that no HTTP answer came; text then holds the client's error message.
struct Reply {
  int status = 0;
  core::json::Json body;  // null when the body was not JSON
  std::string text;
};

enum class Token { none, wrong, right };

class MemoryServer {
 public:
  explicit MemoryServer(std::map<std::string, std::string> env = {})
      : server_({.program = NEUROVEL_SERVER_EXE,
                 .token_variable = "NEUROVEL_BEARER_TOKEN",
                 .env = with_defaults(std::move(env))},
                dir_.path()),
        client_(*core::net::HttpClient::create(core::net::Trust::pinned(server_.identity().cert_pem))) {}

  core::companion::testing::RunningServer& server() { return server_; }
  bool started() const { return server_.started(); }

  Reply call(const std::string& method, const std::string& path, std::optional<core::json::Json> body = std::nullopt,
             Token token = Token::right) const {
    core::net::HttpRequest req{.method = method, .url = server_.base_url() + path};
    if (body) req.json(*body);
    // Token::none sends no Authorization header at all, so tests can tell a missing token from a
    // wrong one.
    if (token != Token::none) req.bearer(token == Token::right ? server_.identity().token : "0123456789abcdef");
    req.timeout = std::chrono::seconds(10);
    auto answer = client_.send(req);
    if (!answer) return {0, nullptr, answer.error().message()};
    auto parsed = core::json::try_parse(answer->body);
    return {answer->status, parsed ? *parsed : core::json::Json(nullptr), answer->body};
  }

  // A JSON-RPC tools/call of one tool; the tool's result as JSON (its text
  // parsed when it is JSON), or the error text when isError.
  Reply tool(const std::string& name, core::json::Json arguments) const {
    auto r = call("POST", "/mcp/",
                  core::json::Json{{"jsonrpc", "2.0"},
                                   {"id", 1},
                                   {"method", "tools/call"},
                                   {"params", {{"name", name}, {"arguments", std::move(arguments)}}}});
    // Without a result, such as after a 401, a failed connection or a JSON-RPC error, the plain
    // HTTP reply is passed on.
    if (!r.body.is_object() || !r.body.contains("result")) return r;
    const auto& result = r.body["result"];
    std::string text = result["content"][0]["text"].get<std::string>();
    auto parsed = core::json::try_parse(text);
    // This status is made from isError, not taken from HTTP: 200 for success, 500 for a tool
    // error. Text that isn't JSON becomes a JSON string.
    return {result.value("isError", false) ? 500 : 200, parsed ? *parsed : core::json::Json(text), text};
  }

 private:
  // try_emplace keeps what the caller set, so a test can override any default. The PostgreSQL
  // address is worked out even then, as arguments are evaluated first.
  static std::map<std::string, std::string> with_defaults(std::map<std::string, std::string> env) {
    env.try_emplace("DB_BACKEND", "postgres");
    env.try_emplace("DATABASE_URL", core::testing::PostgresEnvironment::server().database_url());
    env.try_emplace("EMBEDDING_BACKEND", "fastembed");
    for (const char* unused : {"GRAPHWICK_HOST", "GRAPHWICK_CERT_PATH", "GRAPHWICK_TOKEN"}) env.try_emplace(unused, "");
    return env;
  }

  // The order is needed: server_ starts in dir_, and client_ pins the certificate from server_'s
  // identity. Destruction runs the other way round.
  core::testing::TempDir dir_;
  core::companion::testing::RunningServer server_;
  core::net::HttpClient client_;
};

}  // namespace neurovel::testing
