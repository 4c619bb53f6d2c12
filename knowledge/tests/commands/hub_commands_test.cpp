// The hub commands against a recording stand-in of the hub on its events
// port, in a private network namespace: which link is used, what is sent to
// the hub, and what saving, clearing and re-importing leave behind.

#include <filesystem>

#include "core/base/paths.hpp"
#include "core/testing/private_network.hpp"
#include "core/tls/self_signed.hpp"
#include "knowledge/tests/commands/command_fixture.hpp"

namespace thinkrel::testing {
namespace {

// Drives each hub command by name through the fixture's registry and compares the whole answer
// text, the requests the peer recorded, the saved config and the number of restarts. SetUp
// registers the commands and brings up an HTTPS peer; a test then writes the hub's
// client_config.json, the app's own config, or both, and runs commands against them. Documents and
// certificate files are built from the running peer's certificate, so the peer has to be up before
// they are made. The tests share one rule of choice: a stored host is used first, and the hub's
// file counts when no host is stored.
const std::string kHubToken = "fedcba9876543210fedcba9876543210";

// Appends the three UTF-8 bytes of one bullet n times, so bullets(24) is 24 characters but 72
// bytes.
std::string bullets(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\xE2\x80\xA2";
  return out;
}

class KnowledgeHubCommands : public CommandFixture {
 protected:
  void SetUp() override {
    // The callback reads restart_error when it is called, so a test can set it long after
    // registration. It counts before it fails, so a failed restart is counted too.
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::hub_commands(profile, [this]() -> core::Status {
      ++restarts;
      if (restart_error) return core::fail(*restart_error);
      return {};
    })));
    // The port is fixed because the commands dial it themselves; only one peer at a time can hold
    // it.
    auto started = fakes::FakePeer::start({{"GET", "/health", 200, {}, R"({"status":"ok"})"},
                                           {"GET", "/events/recent", 200, {}, R"([{"id":1,"source_app":"Thinkrel"}])"}},
                                          fakes::Scheme::https, sidecar_kit::hub_link::kEventsPort);
    ASSERT_TRUE(started) << started.error().chain();
    hub = std::move(*started);
  }

  // Worked out at each call instead of kept, since a test may change XDG_DATA_HOME after SetUp.
  std::filesystem::path hub_file() const {
    return *core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json";
  }
  // An ASSERT here leaves only this helper: the test is marked failed but runs on.
  void write_hub_file(const Json& doc) const {
    ASSERT_TRUE(core::files::create_dirs(hub_file().parent_path()));
    ASSERT_TRUE(core::files::write_secret_file(hub_file(), core::json::pretty(doc)));
  }
  // Takes the certificate of the peer running now, so call it again after replacing the peer. It
  // returns a fresh document that a test may alter before writing it.
  Json hub_doc(const std::string& host = "127.0.0.1") const {
    return {{"schema_version", 1}, {"app", "Pellmoor"}, {"host", host}, {"ports", {{"api", 4001}}},
            {"cert_pem", hub->cert_pem()}, {"token", kHubToken}, {"note", "n"}};
  }
  // Puts the peer's certificate in a file of its own, so that a saved certPath does not depend on
  // the hub's file.
  std::filesystem::path cert_file() const {
    auto path = env.root() / "hub.crt";
    EXPECT_TRUE(core::files::write_atomic(path, hub->cert_pem(), 0644));
    return path;
  }
  // Reads the file anew each time, so comparisons see what is on disk. With no file it gives an
  // empty object.
  Json config() const { return sidecar_kit::config::load_config_file(profile); }

  std::unique_ptr<fakes::FakePeer> hub;
  int restarts = 0;
  // Unset means the restart succeeds; otherwise the text comes back as the command's error.
  std::optional<std::string> restart_error;
};

TEST_F(KnowledgeHubCommands, NothingConfigured) {
  // With the variable unset the data directory falls back to ~/.local/share, which is the path the
  // messages below name.
  core::testing::ScopedEnvVar data_home("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  EXPECT_EQ(outcome("get_hub_recent_events"), "error: Pellmoor not configured");
  EXPECT_EQ(outcome("reimport_pellmoor_config"),
            "error: client_config.json not found at ~/.local/share/pellmoor/tls/");
  // A file without the token is no hub either.
  auto doc = hub_doc();
  doc.erase("token");
  write_hub_file(doc);
  EXPECT_EQ(outcome("reimport_pellmoor_config"),
            "error: client_config.json not found at ~/.local/share/pellmoor/tls/");
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  // The peer is up and would answer, so the false came from having no link and not from a failed
  // call.
  EXPECT_TRUE(hub->requests().empty());
  EXPECT_EQ(restarts, 0);
}

TEST_F(KnowledgeHubCommands, DetectedLinkPinsTheHubsCertificate) {
  write_hub_file(hub_doc());
  EXPECT_EQ(outcome("check_pellmoor_health"), "true");
  EXPECT_EQ(outcome("get_hub_recent_events"), R"([{"id":1,"source_app":"Thinkrel"}])");
  EXPECT_EQ(outcome("get_hub_recent_events", {{"limit", 20000}}), R"([{"id":1,"source_app":"Thinkrel"}])");
  // A negative limit is refused before sending, which is why three requests are counted below and
  // not four.
  EXPECT_FALSE(run("get_hub_recent_events", {{"limit", -5}}));
  auto seen = hub->requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/health");
  // Health goes out without the token; reading events needs it.
  EXPECT_EQ(seen[0].header("authorization"), nullptr);
  // No limit given means 10, while the 20000 below is passed on without being cut down.
  EXPECT_EQ(seen[1].target, "/events/recent?source_app=Thinkrel&limit=10");
  EXPECT_EQ(*seen[1].header("authorization"), "Bearer " + kHubToken);
  EXPECT_EQ(seen[2].target, "/events/recent?source_app=Thinkrel&limit=20000");

  // Another certificate than the hub's: not the hub.
  auto other = core::tls::generate_self_signed({"127.0.0.1"});
  ASSERT_TRUE(other);
  auto doc = hub_doc();
  doc["cert_pem"] = other->cert_pem;
  write_hub_file(doc);
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  EXPECT_EQ(outcome("get_hub_recent_events"),
            "error: error sending request for url (https://127.0.0.1:4001/events/recent?source_app=Thinkrel&limit=10)");
  // An empty detected host is no link.
  write_hub_file(hub_doc(""));
  EXPECT_EQ(outcome("get_hub_recent_events"), "error: Pellmoor not configured");
  // Still the three from before: the failed handshakes delivered no request, and an empty host
  // sends none.
  EXPECT_EQ(hub->requests().size(), 3u);
}

TEST_F(KnowledgeHubCommands, HubAnswersThatAreNotJson) {
  // The first peer must let go of the fixed port before the next can bind it.
  hub.reset();
  auto started = fakes::FakePeer::start({{"GET", "/health", 503, {}, ""}, {"GET", "/events/recent", 401, {}, ""}},
                                   fakes::Scheme::https, sidecar_kit::hub_link::kEventsPort);
  ASSERT_TRUE(started) << started.error().chain();
  hub = std::move(*started);
  write_hub_file(hub_doc());
  // A 503 counts as unhealthy although the hub answered. The events command does not look at the
  // status: the 401 shows up only as an empty body that cannot be parsed.
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  EXPECT_EQ(outcome("get_hub_recent_events"), "error: error decoding response body");
  // A host with a port of its own makes a malformed address.
  write_hub_file(hub_doc("127.0.0.1:4001"));
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  EXPECT_EQ(outcome("get_hub_recent_events"),
            "error: error sending request for url (https://127.0.0.1:4001:4001/events/recent?source_app=Thinkrel&limit=10)");
}

TEST_F(KnowledgeHubCommands, StoredLinkWinsOverTheDetectedOne) {
  write_hub_file(hub_doc());
  // Keys that have nothing to do with the hub; the comparison of the whole object below proves
  // that saving keeps them.
  ASSERT_TRUE(sidecar_kit::config::write_config(profile, Json{{"port", 8100}, {"extra", {1, 2}}}));
  const std::string cert = cert_file().string();
  EXPECT_EQ(outcome("save_pellmoor_config", {{"host", "127.0.0.1"}, {"certPath", cert}, {"token", "stored-token"}}),
            "null");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(config(), (Json{{"port", 8100}, {"extra", {1, 2}}, {"pellmoor_host", "127.0.0.1"},
                            {"pellmoor_cert_path", cert}, {"pellmoor_token", "stored-token"}}));
  EXPECT_EQ(outcome("get_hub_recent_events"), R"([{"id":1,"source_app":"Thinkrel"}])");
  ASSERT_EQ(hub->requests().size(), 1u);
  // Both links lead to the same peer, so the token tells which one was used: the hub's file holds
  // kHubToken.
  EXPECT_EQ(*hub->requests()[0].header("authorization"), "Bearer stored-token");

  // The cases run in order on one profile, each save replacing the link of the one before, while
  // the hub's file stays in place. A case that must not fall back therefore really has a detected
  // link it could wrongly take.
  struct Case {
    const char* what;
    Json stored;            // host, certPath, token as saved
    const char* health;
    std::string recent;     // the answer, or the error after "error: "
  } const cases[] = {
      {"no stored token: the stored host still wins", {"127.0.0.1", cert, ""}, "false",
       "error: Pellmoor not configured"},
      {"no certificate path: the hub's own from its file", {"127.0.0.1", "", "own-cert-token"}, "true",
       R"([{"id":1,"source_app":"Thinkrel"}])"},
      {"unreadable certificate", {"127.0.0.1", "/nonexistent/hub.crt", "t"}, "false",
       "error: cannot read Pellmoor certificate at /nonexistent/hub.crt: No such file or directory"},
      {"empty host: the detected link", {"", "", ""}, "true", R"([{"id":1,"source_app":"Thinkrel"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Three strings in braces make a JSON array, read here by position: host, certificate path,
    // token.
    const Json saved = {{"host", c.stored[0]}, {"certPath", c.stored[1]}, {"token", c.stored[2]}};
    ASSERT_EQ(outcome("save_pellmoor_config", saved), "null");
    EXPECT_EQ(outcome("check_pellmoor_health"), c.health);
    EXPECT_EQ(outcome("get_hub_recent_events"), c.recent);
  }
  // The token went only to the hub whose certificate was pinned.
  for (const auto& r : hub->requests()) {
    // Health requests have no such header, hence the null check. The token "t" is saved only with
    // the unreadable certificate, where the command must fail before it sends anything.
    if (const auto* auth = r.header("authorization")) {
      EXPECT_NE(*auth, "Bearer t");
    }
  }
  // The certPath key is required even though its value may be blank.
  EXPECT_FALSE(run("save_pellmoor_config", {{"host", "h"}, {"token", "t"}}));
}

TEST_F(KnowledgeHubCommands, ABlankCertificatePathNeedsTheHubsOwnFile) {
  // One message serves both the refused save and the later read, and it gives the data directory
  // in full, without a tilde.
  const std::string needed =
      "error: Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it "
      "writes client_config.json in " + (env.data_home() / "pellmoor" / "tls").string() + "/";
  // Nothing to take the certificate from: refused before anything is written.
  EXPECT_EQ(outcome("save_pellmoor_config", {{"host", "127.0.0.1"}, {"certPath", ""}, {"token", "t"}}), needed);
  // The check comes before the write and the restart, so a refused save changes nothing.
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(config(), Json::object());
  // Saved while the hub's file was there, which has gone since.
  write_hub_file(hub_doc());
  EXPECT_EQ(outcome("save_pellmoor_config", {{"host", "127.0.0.1"}, {"certPath", ""}, {"token", "t"}}), "null");
  // A blank path is looked up again at each use and not resolved when saved, so the link breaks
  // once the hub's file is gone.
  std::filesystem::remove(hub_file());
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  EXPECT_EQ(outcome("get_hub_recent_events"), needed);
  EXPECT_TRUE(hub->requests().empty());
}

TEST_F(KnowledgeHubCommands, ClearLeavesOtherKeysAndRestarts) {
  ASSERT_TRUE(sidecar_kit::config::write_config(
      profile, Json{{"port", 8100}, {"pellmoor_host", "h"}, {"pellmoor_cert_path", "c"}, {"pellmoor_token", "t"}}));
  EXPECT_EQ(outcome("clear_pellmoor_config"), "null");
  // Exactly the three pellmoor keys go; port stays.
  EXPECT_EQ(config(), (Json{{"port", 8100}}));
  EXPECT_EQ(restarts, 1);
  // Not an object: written back as it is.
  ASSERT_TRUE(sidecar_kit::config::write_config(profile, Json::array({1})));
  EXPECT_EQ(outcome("clear_pellmoor_config"), "null");
  EXPECT_EQ(config(), Json::array({1}));
  restart_error = "the server did not start";
  EXPECT_EQ(outcome("clear_pellmoor_config"), "error: the server did not start");
  // One for each clear, the failed one included.
  EXPECT_EQ(restarts, 3);
}

TEST_F(KnowledgeHubCommands, ReimportStoresTheDetectedLink) {
  write_hub_file(hub_doc());
  const auto stored = sidecar_kit::config::pellmoor_stored_cert_path(profile);
  // The first 8 of the token's 32 characters, then 24 bullets.
  const std::string preview = "fedcba98" + bullets(24);
  const std::string expected =
      R"({"host":"127.0.0.1","cert_path":")" + stored.string() + R"(","token_preview":")" + preview + R"("})";
  // The second round imports over the files of the first and must give the same answer, with one
  // more restart.
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(outcome("reimport_pellmoor_config"), expected);
    EXPECT_EQ(restarts, round);
  }
  EXPECT_EQ(core::files::read_file(stored).value_or(""), hub->cert_pem());
  // The certificate copy and its directory are open to the owner alone.
  EXPECT_EQ(core::testing::file_mode(stored), 0600u);
  EXPECT_EQ(core::testing::file_mode(stored.parent_path()), 0700u);
  EXPECT_EQ(config(), (Json{{"pellmoor_host", "127.0.0.1"}, {"pellmoor_cert_path", stored.string()},
                            {"pellmoor_token", kHubToken}}));
  // The stored link now holds when the hub's file changes.
  write_hub_file(hub_doc("10.255.255.1"));
  EXPECT_EQ(outcome("check_pellmoor_health"), "true");

  // A failed restart leaves what was written.
  std::filesystem::remove(stored);
  auto doc = hub_doc("127.0.0.2");
  doc["token"] = "abc";
  write_hub_file(doc);
  restart_error = "no server";
  // The restart comes last, after certificate and settings are on disk. Its error is reported, but
  // nothing is rolled back.
  EXPECT_EQ(outcome("reimport_pellmoor_config"), "error: no server");
  EXPECT_TRUE(std::filesystem::exists(stored));
  EXPECT_EQ(config()["pellmoor_token"], "abc");
}

}  // namespace
}  // namespace thinkrel::testing
