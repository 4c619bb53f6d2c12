// The helper that runs a companion server program under test, with this
// test binary as the program: asked by its environment, it serves from the
// layer alone. Its start, a start that fails with its one line, SIGTERM,
// and a SIGKILL followed by a start on the same port and identity.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/companion/serve.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/net/client.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"

namespace core::companion::testing {
namespace {

using core::net::Request;
using core::net::Response;

// As a server program would be written: the start read, served, ended on
// SIGTERM, or one stderr line and status 1.
class ServeWhenAsked : public ::testing::Environment {
 public:
  // GoogleTest sets environments up before the first test, so a child started with TINY_SERVE
  // never reaches one: each path past the first line ends in std::_Exit. Without the variable this
  // returns at once and the tests run as usual.
  void SetUp() override {
    if (std::getenv("TINY_SERVE") == nullptr) return;
    // The name must match the one tiny() puts in its ServerSpec, since the token reaches this
    // process under it.
    auto start = read_server_start("TINY_BEARER_TOKEN");
    if (!start) {
      // The prefix and the newline are part of what AnUnusableStartEndsWithItsLine looks for.
      std::fprintf(stderr, "tiny-server: %s\n", start.error().message().c_str());
      // Leaves without destructors or exit handlers, so nothing of the test binary runs on in the
      // child; stderr is unbuffered, so the line is already out.
      std::_Exit(1);
    }
    core::net::Runtime runtime(1);
    core::net::RouteSet routes;
    routes.route("GET", "/health", [](Request&) { return Response::json(200, "{}"); });
    routes.route("GET", "/api/extra", [](Request&) {
      // Read at each request; an unset variable gives null, which is answered as an empty string.
      const char* extra = std::getenv("TINY_EXTRA");
      return Response::json(200, core::json::Json{{"extra", extra ? extra : ""}}.dump());
    });
    core::net::Router router;
    router.join(std::move(routes));
    auto listener = serve(runtime, *start, std::move(router), "tiny-server");
    if (!listener) std::_Exit(1);
    // Holds the main thread while the runtime's own thread serves; going on from here stops the
    // runtime and ends with the status 0 the SIGTERM test expects.
    wait_for_termination();
    runtime.stop();
    std::_Exit(0);
  }
};
::testing::Environment* const serve_when_asked = ::testing::AddGlobalTestEnvironment(new ServeWhenAsked);

std::string self() {
  char exe[4096];
  // readlink() writes no terminating null, so the string is built from the returned length; a
  // failure (-1) gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
}

// Sets TINY_SERVE last, over whatever the case passed, because a child without it would run the
// whole test suite instead of serving.
ServerSpec tiny(std::map<std::string, std::string> env = {}) {
  env["TINY_SERVE"] = "1";
  return {self(), "TINY_BEARER_TOKEN", std::move(env), std::nullopt};
}

// Answers the HTTP status, or -1 when no client could be made or no answer came, so a dead server
// can't be mistaken for a refusing one. An empty token sends no Authorization header, and `body`
// is written only when an answer arrived.
int get(const RunningServer& server, const std::string& path, const std::string& token,
        std::string* body = nullptr) {
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(server.identity().cert_pem));
  if (!client) return -1;
  core::net::HttpRequest req{.url = server.base_url() + path};
  if (!token.empty()) req.bearer(token);
  auto answer = client->send(req);
  if (!answer) return -1;
  if (body) *body = answer->body;
  return answer->status;
}

TEST(RunningServer, StartsTheProgramWithItsIdentityAndVariables) {
  core::testing::TempDir dir;
  // The blank in the value shows that it reaches the program whole, not split into words.
  RunningServer server(tiny({{"TINY_EXTRA", "x y"}}), dir.path());
  ASSERT_TRUE(server.started()) << server.output();
  EXPECT_EQ(server.identity().token.size(), 32u);
  EXPECT_EQ(server.base_url(), "https://localhost:" + std::to_string(server.port()));
  std::string body;
  EXPECT_EQ(get(server, "/api/extra", server.identity().token, &body), 200);
  EXPECT_EQ(body, R"({"extra":"x y"})");
  EXPECT_EQ(get(server, "/api/extra", ""), 401);
  EXPECT_NE(server.output().find("tiny-server listening on https://0.0.0.0:" + std::to_string(server.port())),
            std::string::npos)
      << server.output();

  // SIGTERM ends it in order.
  server.process().signal(SIGTERM);
  // The 0 comes from the last line of SetUp; a process killed by the signal itself would not have
  // exited with it.
  EXPECT_EQ(server.process().wait(), 0);
}

TEST(RunningServer, StartsAgainOnThePortAndIdentityAfterAKill) {
  core::testing::TempDir dir;
  RunningServer server(tiny(), dir.path());
  ASSERT_TRUE(server.started());
  // Port and token are copied before the kill, so that the second start is compared with the first
  // and not with itself.
  const auto port = server.port();
  const std::string token = server.identity().token;
  server.kill();
  EXPECT_FALSE(server.started());
  EXPECT_EQ(get(server, "/health", ""), -1);
  ASSERT_TRUE(server.start());
  EXPECT_EQ(server.port(), port);
  // The token of the first start still opens a guarded path, so the identity was kept along with
  // the port.
  EXPECT_EQ(get(server, "/api/extra", token), 200);
}

TEST(RunningServer, AnUnusableStartEndsWithItsLine) {
  core::testing::TempDir dir;
  const struct {
    const char* what;
    std::map<std::string, std::string> env;
    std::string line;
  } cases[] = {
      {"a bad port", {{"PORT", "http"}}, "tiny-server: PORT is not a port number: \"http\""},
      {"an empty token", {{"TINY_BEARER_TOKEN", ""}}, "tiny-server: TINY_BEARER_TOKEN is empty"},
      {"a missing key", {{"TLS_KEY_FILE", "/nonexistent/k"}},
       "tiny-server: TLS_KEY_FILE: cannot read /nonexistent/k: No such file or directory"},
  };
  for (const auto& c : cases) {
    RunningServer server(tiny(c.env), dir.path(), std::chrono::seconds(5));
    EXPECT_FALSE(server.started()) << c.what;
    EXPECT_EQ(server.exit_code(), 1) << c.what;
    server.kill();  // the output is all in
    // The newline is matched too, so the message must end there; other output may stand before or
    // after it.
    EXPECT_NE(server.output().find(c.line + "\n"), std::string::npos) << c.what << ": " << server.output();
  }
}

}  // namespace
}  // namespace core::companion::testing
