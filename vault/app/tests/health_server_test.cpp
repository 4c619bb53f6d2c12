// The vault's TLS identity and its health server, asked with curl over HTTPS.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/health_server/health_server.hpp"

namespace lockmere::health_server {
namespace {

using core::json::Json;

// Each test works on real files in tls_ and, where it starts a server, serves on runtime_. The
// order of the members matters: tls_ is built from dir_, and runtime_, declared last, is destroyed
// first, before the temporary folder goes.
class HealthServer : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, so tests do not collide; the real one comes from
  // server->port(). The default lookup finds no LAN address, which makes the configuration name
  // 127.0.0.1.
  HealthOptions options(LanLookup lan = [] { return std::nullopt; }) const {
    return {.tls_dir = tls_, .port = 0, .lan = std::move(lan)};
  }
  // "<status> <body>" of a request made with curl, trusting only the vault's certificate.
  std::string ask(std::uint16_t port, const std::string& path, const std::string& method = "GET",
                  const std::string& protocol = "--http1.1") const {
    // The -w format adds a blank and the status after the body, so a reply without a body reads "
    // 404".
    auto r = core::testing::run_command({"curl", "-s", protocol, "-X", method, "--cacert",
                                         (tls_ / "server.crt").string(), "-w", " %{http_code}",
                                         "https://localhost:" + std::to_string(port) + path});
    return r.out;
  }
  // What one start writes to standard error, and whether it serves.
  std::pair<bool, std::string> start_logged(const HealthOptions& o) {
    // Only the success flag is kept: the server returned by start() is a temporary that is gone at
    // the end of its statement.
    core::testing::CapturedOutput output;
    const bool serving = start(runtime_, o).has_value();
    output.restore();
    return {serving, output.err()};
  }
  std::string file(const char* name) const { return core::files::read_file(tls_ / name).value_or("<none>"); }

  core::testing::TempDir dir_;
  fs::path tls_ = dir_.path() / "com.tindleworks.lockmere" / "tls";
  core::net::Runtime runtime_{1};
};

TEST_F(HealthServer, AnswersHealthOverHttpsAndPublishesItsIdentity) {
  core::testing::CapturedOutput output;
  auto server = start(runtime_, options());
  output.restore();
  ASSERT_TRUE(server);
  const std::string reply = ask(server->port(), "/health");
  std::smatch m;
  // The time differs in each run, so the pattern cuts it out: groups 1 and 3 joined give the fixed
  // text with a gap after "timestamp":, and group 2 is compared with the clock, within 60,000 ms.
  ASSERT_TRUE(std::regex_match(reply, m, std::regex(R"((\{.*"timestamp":)(\d+)(,.*\}) 200)"))) << reply;
  EXPECT_EQ(m[1].str() + m[3].str(), R"({"app":"Lockmere","status":"ok","suite":"Belmorix","timestamp":,"vendor":"Tindleworks"})");
  EXPECT_NEAR(std::stod(m[2].str()), static_cast<double>(core::unix_ms_now()), 60'000);
  EXPECT_EQ(ask(server->port(), "/healthz"), " 404");
  EXPECT_EQ(ask(server->port(), "/health", "POST"), " 405");
  EXPECT_TRUE(ask(server->port(), "/health", "GET", "--http2-prior-knowledge").ends_with("\"vendor\":\"Tindleworks\"} 200"));
  EXPECT_EQ(ask(server->port(), "/healthz", "GET", "--http2-prior-knowledge"), " 404");

  for (const char* name : {"server.crt", "server.key", "token", "client_config.json"})
    EXPECT_EQ(core::testing::file_mode(tls_ / name), 0600u) << name;
  EXPECT_EQ(core::testing::file_mode(tls_), 0700u);
  const std::string token = file("token");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  // The configuration names port 5004 although this server listens on a port the system chose; the
  // number does not follow the options.
  const Json expected_config = {{"schema_version", 1},
                                {"app", "Lockmere"},
                                {"host", "127.0.0.1"},
                                {"ports", {{"health", 5004}}},
                                {"cert_pem", file("server.crt")},
                                {"token", token},
                                {"note", "Lockmere vault \xE2\x80\x94 cert-pinned HTTPS health server on port 5004."}};
  const std::string config = file("client_config.json");
  EXPECT_EQ(Json::parse(config), expected_config);
  // Comparing parsed JSON ignores the order of keys, so the raw text is checked too, for its order
  // and its indent of two blanks.
  EXPECT_TRUE(config.starts_with("{\n  \"schema_version\": 1,\n  \"app\": \"Lockmere\",\n  \"host\"")) << config;
  EXPECT_NE(config.back(), '\n');

  auto identity = get_identity(tls_);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->cert_pem, file("server.crt"));
  EXPECT_EQ(identity->token, token);
  const std::string port = std::to_string(server->port());
  EXPECT_EQ(output.err(), "[lockmere/health] Generated TLS cert in " + tls_.string() +
                              "\n[lockmere/health] Generated new bearer token\n"
                              "[lockmere/health] Listening on https://127.0.0.1:" + port + "\n");
}

// Certificate, key and token must survive a restart, because clients pin the one and send the
// other. Only the configuration is written again.
TEST_F(HealthServer, KeepsItsIdentityAcrossStartsAndNamesTheLanAddress) {
  ASSERT_TRUE(start(runtime_, options()));
  const std::string cert = file("server.crt"), key = file("server.key"), token = file("token");
  ASSERT_TRUE(start(runtime_, options([] { return std::string("192.0.2.7"); })));
  EXPECT_EQ(file("server.crt"), cert);
  EXPECT_EQ(file("server.key"), key);
  EXPECT_EQ(file("token"), token);
  EXPECT_EQ(Json::parse(file("client_config.json"))["host"], "192.0.2.7");  // follows the address at every start

  // A certificate without its key is made anew, with the LAN address among its names.
  fs::remove(tls_ / "server.key");
  // Certificate and key are replaced as a pair, while the token does not depend on them and stays.
  ASSERT_TRUE(start(runtime_, options([] { return std::string("192.0.2.7"); })));
  EXPECT_NE(file("server.crt"), cert);
  // The certificate is handed to openssl as its input, so the names are read from the file as
  // written.
  auto names = core::testing::run_command({"openssl", "x509", "-noout", "-ext", "subjectAltName"}, file("server.crt"));
  EXPECT_EQ(names.out, "X509v3 Subject Alternative Name: \n    DNS:localhost, IP Address:127.0.0.1, IP Address:192.0.2.7\n");
  EXPECT_EQ(file("token"), token);
}

TEST_F(HealthServer, ReplacesOnlyAMalformedToken) {
  const std::string digits = "0123456789abcdef0123456789ABCDEF";
  struct Case {
    std::string content;
    bool kept;
  };
  // Blanks around the token are ignored and both cases of hex digits count. After that it must
  // have exactly 32 of them: 31, 33, a "g" or nothing at all brings a new token.
  const std::vector<Case> cases = {
      {digits + "\n", true},
      {"  " + digits + "\t", true},
      {digits.substr(1), false},
      {"g" + digits.substr(1), false},
      {digits + "0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(core::files::create_private_dir(tls_.parent_path()) && core::files::create_private_dir(tls_));
    ASSERT_TRUE(core::files::write_secret_file(tls_ / "token", c.content));
    auto token = load_or_create_token(tls_);
    ASSERT_TRUE(token) << token.error().chain();
    if (c.kept) {
      EXPECT_EQ(*token, digits) << c.content;
      // The returned token is trimmed, but the file keeps its blanks: an accepted token is not
      // written back.
      EXPECT_EQ(file("token"), c.content) << "rewritten: " << c.content;
    } else {
      EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{32}"))) << *token;
      EXPECT_EQ(file("token"), *token) << c.content;
    }
    // An identity needs both the token and the certificate, so a token alone gives none.
    EXPECT_EQ(get_identity(tls_).has_value(), false) << "no certificate yet";
  }
}

TEST_F(HealthServer, AStepThatFailsLeavesTheServerOff) {
  // A key of another certificate.
  ASSERT_TRUE(load_or_create_cert(tls_));
  // Keeps the first key, has a new pair made by removing the certificate, then puts the first key
  // beside the second certificate. Both files exist, so start() does not make them anew and the
  // mismatch shows only when TLS is configured.
  const std::string other_key = file("server.key");
  fs::remove(tls_ / "server.crt");
  ASSERT_TRUE(load_or_create_cert(tls_));
  ASSERT_TRUE(core::files::write_secret_file(tls_ / "server.key", other_key));
  auto [mismatch_serves, mismatch_log] = start_logged(options());
  EXPECT_FALSE(mismatch_serves);
  EXPECT_TRUE(std::regex_search(
      mismatch_log, std::regex("\\[lockmere/health\\] TLS server config failed: build server TLS config: .*mismatch\n$")))
      << mismatch_log;
  // Clears the mismatched pair, so the next start makes a matching one and can serve.
  fs::remove_all(tls_);

  // The port is taken, by another server of the same kind.
  auto first = start(runtime_, options());
  ASSERT_TRUE(first);
  // The first server stays in scope and holds its port, so asking for that same number must fail
  // at the bind.
  auto taken = options();
  taken.port = first->port();
  auto [taken_serves, taken_log] = start_logged(taken);
  EXPECT_FALSE(taken_serves);
  EXPECT_TRUE(taken_log.ends_with("[lockmere/health] bind 127.0.0.1:" + std::to_string(taken.port) +
                                  ": Address already in use\n"))
      << taken_log;

  // The folder cannot be made.
  ASSERT_TRUE(core::files::write_secret_file(dir_.path() / "file", ""));
  // The parent of this folder is a regular file, so it cannot be created and start() stops at its
  // first step.
  auto blocked = options();
  blocked.tls_dir = dir_.path() / "file" / "tls";
  auto [blocked_serves, blocked_log] = start_logged(blocked);
  EXPECT_FALSE(blocked_serves);
  EXPECT_TRUE(blocked_log.starts_with("[lockmere/health] TLS init failed: ")) << blocked_log;
}

}  // namespace
}  // namespace lockmere::health_server
