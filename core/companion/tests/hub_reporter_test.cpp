// The hub link of a companion server against the real pellmoor, in a private
// network namespace: registration with the client configuration file, one
// event per post, the hub's certificate pinned; a hub that does not answer
// costs the caller nothing.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/companion/hub_reporter.hpp"
#include "core/net/client.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pellmoor_hub.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"

namespace core::companion {
namespace {

using core::json::Json;
using core::testing::eventually;
using core::testing::ScopedEnvVar;

// Each test gets its own environment and its own running hub. The order of the members matters:
// cert_file is built from env, and since members are destroyed in reverse, the hub goes before the
// environment it was started in.
class HubReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core::log::init("thinkrel-server"));
    // A fatal failure inside start() only leaves that function, so the macro is needed to stop
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(hub.start(cert_file));
    hub_token = hub.token;
  }

  Json recent(std::string_view source_app) const { return hub.recent(source_app); }
  // Looks into the hub's own database, read-only so the test cannot change what it checks. A
  // database that does not open and a missing row both give nullopt, which lets the caller poll
  // until the hub has written the registration.
  std::optional<std::string> registered_ports(std::string_view app) const {
    auto db = core::sqlite::Database::open(env.data_home() / "pellmoor" / "gwk_events.db",
                                           core::sqlite::OpenMode::read_only);
    if (!db) return std::nullopt;
    auto row = db->first_row([](const core::sqlite::Statement& s) { return s.column_text(0); },
                             "SELECT ports FROM registered_agents WHERE app = ?1", std::string(app));
    if (!row || !*row) return std::nullopt;
    return **row;
  }

  core::testing::IsolatedEnv env;
  std::filesystem::path cert_file = env.root() / "pellmoor.crt";
  core::testing::PellmoorHub hub;
  std::string hub_token;
};

TEST_F(HubReporterTest, RegistersAndPostsEventsToTheRealHub) {
  // The host carries no port here, while the two tests that connect below give one after a colon,
  // so both forms are used.
  ScopedEnvVar host("PELLMOOR_HOST", "localhost"), cert("PELLMOOR_CERT_PATH", cert_file.string()),
      token("PELLMOOR_TOKEN", hub_token);
  auto reporter = HubReporter::from_environment("Thinkrel");
  ASSERT_TRUE(reporter);

  // A certificate made for the client's configuration; the hub's own is the one in cert_file.
  const auto own = core::tls::generate_self_signed({"localhost"});
  ASSERT_TRUE(own);
  const auto client_config = env.root() / "client_config.json";
  // The app name and the ports are what the test later looks for in the hub's database. The token
  // here differs from the hub's, which comes from the environment.
  core::json::OrderedJson config = {{"app", "Thinkrel"}, {"cert_pem", own->cert_pem}, {"host", "127.0.0.1"},
                                    {"note", "n"}, {"ports", {{"api", 8002}}}, {"schema_version", 1},
                                    {"token", "t"}};
  ASSERT_TRUE(core::files::write_secret_file(client_config, core::json::compact(config)));
  reporter->register_client(client_config);
  reporter->post_event("document.created", {{"id", "d1"}, {"title", "T"}});
  reporter->post_event("document.deleted", {{"id", "d1"}});

  // The stored ports are compared as text, so {"api": 8002} must arrive in compact form, without
  // blanks.
  ASSERT_TRUE(eventually([&] { return registered_ports("Thinkrel") == R"({"api":8002})"; }));
  // The posts may still be on their way when the calls return, so the test polls. Waiting for
  // exactly two events also makes the indexing at the end valid.
  ASSERT_TRUE(eventually([&] { return recent("Thinkrel").size() == 2; })) << recent("Thinkrel");
  Json events = recent("Thinkrel");
  // A set, because the test does not depend on the order in which the hub lists the two events.
  std::set<std::string> types;
  for (const auto& e : events) {
    types.insert(e["hook_event_type"].get<std::string>());
    EXPECT_EQ(e["source_app"], "Thinkrel");
    // The test passes no session id, so it can only ask that one is there and, below, that both
    // events of this reporter share it.
    EXPECT_FALSE(e["session_id"].get<std::string>().empty());
    if (e["hook_event_type"] == "document.created") {
      EXPECT_EQ(e["payload"], (Json{{"id", "d1"}, {"title", "T"}}));
    }
  }
  EXPECT_EQ(types, (std::set<std::string>{"document.created", "document.deleted"}));
  EXPECT_EQ(events[0]["session_id"], events[1]["session_id"]);
}

// Another certificate at PELLMOOR_CERT_PATH: the hub's own is refused, so the
// token never leaves, and the failure is logged.
TEST_F(HubReporterTest, SendsNothingToAHubWithAnotherCertificate) {
  // A well-formed certificate, so the reporter can be made and the refusal comes when it connects.
  auto other = core::tls::generate_self_signed({"localhost"});
  ASSERT_TRUE(other);
  const auto other_file = env.root() / "other.crt";
  ASSERT_TRUE(core::files::write_atomic(other_file, other->cert_pem, 0644));
  // The token is the right one, which leaves the certificate as the reason for the failure.
  ScopedEnvVar host("PELLMOOR_HOST", "127.0.0.1:4001"), cert("PELLMOOR_CERT_PATH", other_file.string()),
      token("PELLMOOR_TOKEN", hub_token);
  auto reporter = HubReporter::from_environment("Thinkrel");
  ASSERT_TRUE(reporter);
  // Capturing starts before the post, so the log line cannot slip out ahead of it.
  core::testing::CapturedOutput output;
  reporter->post_event("document.created", {{"id", 1}});
  const bool logged =
      eventually([&] { return output.err().find("[hub] event document.created failed: ") != std::string::npos; });
  // The text is copied and the output restored before the checks, so that their own messages reach
  // the terminal.
  const std::string err = output.err();
  output.restore();
  EXPECT_TRUE(logged) << err;
  // Checked after the failure was logged: by then the post has ended, so an empty list does not
  // merely mean that the event is still on its way.
  EXPECT_EQ(recent("Thinkrel"), Json::array());
}

TEST(HubReporterStart, NeedsAHostACertificateAndAToken) {
  core::testing::TempDir dir;
  const auto cert_file = dir.path() / "hub.crt";
  ASSERT_TRUE(core::files::write_atomic(cert_file, "PEM", 0644));
  // Each row spoils one of the three settings and keeps the other two. nullopt stands for a
  // variable that is not set, which is tried apart from one set to an empty string.
  const struct {
    const char* what;
    std::optional<std::string> host, cert, token;
  } cases[] = {
      {"no host", std::nullopt, cert_file.string(), "t"},
      {"an empty host", "", cert_file.string(), "t"},
      {"no certificate", "localhost", std::nullopt, "t"},
      {"a missing certificate", "localhost", (dir.path() / "missing").string(), "t"},
      {"no token", "localhost", cert_file.string(), std::nullopt},
      {"an empty token", "localhost", cert_file.string(), ""},
  };
  for (const auto& c : cases) {
    // The variables live for one round, so no row sees the values of the row before.
    ScopedEnvVar host("PELLMOOR_HOST", c.host), cert("PELLMOOR_CERT_PATH", c.cert), token("PELLMOOR_TOKEN", c.token);
    EXPECT_EQ(HubReporter::from_environment("Thinkrel"), nullptr) << c.what;
  }
}

// A hub that takes the connection and never answers: the post returns at
// once and the request gives up at its 5 s limit.
TEST(HubReporterSilentHub, CostsTheCallerNothing) {
  ASSERT_TRUE(core::log::init("neurovel-server"));
  // The socket listens but nothing calls accept. The kernel still completes TCP connections from
  // the backlog, so a client connects and then waits in vain for the TLS handshake. The backlog of
  // 8 leaves room for the five posts below.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  // Port 0 was bound, so the port the kernel picked has to be read back for PELLMOOR_HOST.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  core::testing::TempDir dir;
  auto pem = core::tls::generate_self_signed({"localhost"});
  ASSERT_TRUE(pem);
  // The reporter needs a certificate to start with; this one is never compared, as the server
  // sends none.
  ASSERT_TRUE(core::files::write_atomic(dir.path() / "hub.crt", pem->cert_pem, 0644));
  ScopedEnvVar host("PELLMOOR_HOST", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port))),
      cert("PELLMOOR_CERT_PATH", (dir.path() / "hub.crt").string()), token("PELLMOOR_TOKEN", "t");
  auto reporter = HubReporter::from_environment("Neurovel");
  ASSERT_TRUE(reporter);

  core::testing::CapturedOutput output;
  const auto before = std::chrono::steady_clock::now();
  // Five posts must return within 200 ms together. If each waited for its own 5 s limit, they
  // would take 25 s.
  for (int i = 0; i < 5; ++i) reporter->post_event("memory.added", {{"n", i}});
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  EXPECT_TRUE(eventually([&] { return output.err().find("[hub] event memory.added failed: ") != std::string::npos; }));
  const auto waited = std::chrono::steady_clock::now() - before;
  output.restore();
  // The lower bound shows that the request ran into its time limit and was not refused early. It
  // lies half a second under the 5 s limit to leave room for timing.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  ::close(fd);
}

}  // namespace
}  // namespace core::companion
