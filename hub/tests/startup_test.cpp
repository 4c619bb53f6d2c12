// The start-up sequence's branches, run in-process on loopback ports.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/base/files.hpp"
#include "hub_fixture.hpp"

namespace pellmoor::server {
namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = TlsConfig::load_or_create(dir, testing::no_lookups());
    ASSERT_TRUE(loaded);
    tls = *loaded;
  }

  // Starts the servers, returning the ports bound and what was logged to standard error.
  std::pair<ServerPorts, std::string> start_logged(const TlsConfig& identity, ServerPorts wanted = {"127.0.0.1", 0, 0, 0}) {
    ::testing::internal::CaptureStderr();
    auto bound = start(runtime, dir, identity, wanted);
    return {bound, ::testing::internal::GetCapturedStderr()};
  }

  std::string client_host() {
    auto text = core::files::read_file(dir / "tls" / "client_config.json");
    return core::json::Json::parse(text.value()).at("host").get<std::string>();
  }

  core::testing::IsolatedEnv env;
  std::filesystem::path dir = env.data_home() / "pellmoor";
  TlsConfig tls;
  core::net::Runtime runtime{1};
};

TEST_F(Startup, AdvertisedHostFromSettings) {
  struct Case {
    std::optional<std::string> settings;
    std::string host;
  } cases[] = {
      {std::nullopt, "127.0.0.1"},
      {R"({"advertised_host":7})", "127.0.0.1"},
      {"{not json", "127.0.0.1"},
      {R"({"advertised_host":""})", ""},
      {R"({"agent_ports":{},"advertised_host":"hub.lan"})", "hub.lan"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "settings.json");
    if (c.settings) {
      ASSERT_TRUE(core::files::write_atomic(dir / "settings.json", *c.settings, 0644));
    }
    EXPECT_EQ(read_advertised_host(dir), c.settings && c.host != "127.0.0.1" ? std::optional(c.host) : std::nullopt);
    TlsConfig bad = tls;
    bad.key_pem = "no key";  // stop the start right after the configuration files
    start_logged(bad);
    EXPECT_EQ(client_host(), c.host) << c.settings.value_or("(none)");
  }
}

TEST_F(Startup, BadKeyStartsNoServer) {
  TlsConfig bad = tls;
  bad.key_pem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  auto [bound, log] = start_logged(bad);
  EXPECT_EQ(bound.api + bound.otlp + bound.audit, 0);
  EXPECT_TRUE(log.starts_with("[pellmoor] TLS server config failed: read private key PEM")) << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "tls" / "client_config.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "gwk_events.db"));
}

TEST_F(Startup, TakenPortLeavesTheOtherServersRunning) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto taken = ntohs(addr.sin_port);

  auto [bound, log] = start_logged(tls, {"127.0.0.1", taken, 0, 0});
  ::close(fd);
  EXPECT_EQ(bound.api, 0);
  EXPECT_NE(bound.otlp, 0);
  EXPECT_NE(bound.audit, 0);
  EXPECT_NE(log.find("[pellmoor] Events API bind 127.0.0.1:" + std::to_string(taken) + ": "), std::string::npos) << log;
}

TEST_F(Startup, UnopenableAuditStoreIsLoggedAndTheApiServes) {
  std::filesystem::create_directories(dir / "audit.db");  // a directory where the database should be
  auto [bound, log] = start_logged(tls);
  EXPECT_NE(log.find("[pellmoor] Audit store init failed: open audit.db"), std::string::npos) << log;
  ASSERT_NE(bound.api, 0);
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(tls.cert_pem));
  core::net::HttpRequest req;
  req.url = "https://127.0.0.1:" + std::to_string(bound.api) + "/health";
  auto r = client->send(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_F(Startup, UnopenableEventStoreStartsNoServer) {
  std::filesystem::create_directories(dir / "gwk_events.db");
  auto [bound, log] = start_logged(tls);
  EXPECT_EQ(bound.api + bound.otlp + bound.audit, 0);
  EXPECT_TRUE(log.starts_with("[pellmoor] DB init failed: open DB at ")) << log;
}

}  // namespace
}  // namespace pellmoor::server
