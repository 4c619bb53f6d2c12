// The hub and Graphwick link commands: what they store, that they restart,
// and their probes against the real hub on its events port and a Graphwick
// stand-in, in a private network.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/testing/pellmoor_hub.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/config.hpp"
#include "memory/links.hpp"
#include "sidecar-kit/config.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using links::Link;

// The tests write settings to the configuration file of a private home, call the link functions,
// and read the whole file back through this helper, so a key lost or added shows as well as a
// wrong value. Saving and clearing are handed a restart callback that only counts its calls and
// gives a chosen answer, so no memory server is needed. The probes take no arguments: they read
// the same file, so a case is set up by writing it.
Json stored() { return sidecar_kit::config::load_config_file(config::profile()); }

// A new fixture is made for each test, so the count starts at 0 and the home holds no settings.
class LinksTest : public ::testing::Test {
 protected:
  // Stands in for the server's restart. It reads restart_answer_ when called, so a test can change
  // the outcome between two saves.
  links::Restart restart_ = [this]() -> core::Status {
    ++restarts_;
    return restart_answer_;
  };
  int restarts_ = 0;
  // Success unless a test assigns a failure.
  core::Status restart_answer_;
  core::testing::IsolatedEnv isolated_;
};

TEST_F(LinksTest, SavingAndClearingTouchOnlyTheLinksKeysAndRestart) {
  // A port and the other link's host are stored first, to show that saving one link leaves both
  // alone.
  ASSERT_TRUE(sidecar_kit::config::write_config(config::profile(), {{"port", 9001}, {"graphwick_host", "https://g:1"}}));
  ASSERT_TRUE(links::save(Link::pellmoor, restart_, "10.0.0.5", "/c/hub.pem", "tok1"));
  EXPECT_EQ(stored(), (Json{{"port", 9001},
                            {"graphwick_host", "https://g:1"},
                            {"pellmoor_host", "10.0.0.5"},
                            {"pellmoor_cert_path", "/c/hub.pem"},
                            {"pellmoor_token", "tok1"}}));
  // The page sends an empty token to keep the stored one; empty host and path are stored as given.
  ASSERT_TRUE(links::save(Link::pellmoor, restart_, "", "", ""));
  EXPECT_EQ(stored()["pellmoor_token"], "tok1");
  EXPECT_EQ(stored()["pellmoor_host"], "");
  // Removes Graphwick's key outright, while the hub's empty host and path stay: an empty value is
  // stored, a cleared one is absent.
  ASSERT_TRUE(links::clear(Link::graphwick, restart_));
  EXPECT_EQ(stored(), (Json{{"port", 9001}, {"pellmoor_host", ""}, {"pellmoor_cert_path", ""}, {"pellmoor_token", "tok1"}}));
  ASSERT_TRUE(links::clear(Link::pellmoor, restart_));
  EXPECT_EQ(stored(), (Json{{"port", 9001}}));
  // Two saves and two clears, one restart each; the direct write_config at the top does not count.
  EXPECT_EQ(restarts_, 4);
  // Exactly 0600, for the file holds the links' tokens.
  const auto mode = fs::status(sidecar_kit::config::config_file_path(config::profile())).permissions();
  EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LinksTest, AFailedWriteRestartsNothingAndAFailedRestartIsTheAnswer) {
  const fs::path file = sidecar_kit::config::config_file_path(config::profile());
  fs::create_directories(file);  // a directory where the file goes: the write fails
  auto refused = links::save(Link::graphwick, restart_, "https://g", "", "t");
  EXPECT_FALSE(refused);
  EXPECT_EQ(restarts_, 0);
  // The directory is empty, so a plain remove takes it away, and the same save can now write its
  // file and get as far as the restart.
  fs::remove(file);
  restart_answer_ = core::fail("No such file or directory (os error 2)");
  auto failed = links::save(Link::graphwick, restart_, "https://g", "", "t");
  ASSERT_FALSE(failed);
  // The restart's error text comes back unchanged, with nothing put before it.
  EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(stored()["graphwick_token"], "t");  // the settings stay saved
}

TEST_F(LinksTest, HubProbeAgainstTheRealHub) {
  core::testing::PellmoorHub hub;
  const fs::path cert = isolated_.root() / "hub.pem";
  // The hub's start reports trouble through fatal assertions, which leave only that function;
  // without this wrapper the test would go on with no hub.
  ASSERT_NO_FATAL_FAILURE(hub.start(cert));
  fs::create_directories(isolated_.root() / "wrong");
  const fs::path other = isolated_.root() / "other.pem";
  // Wanted for its certificate alone: a well-formed one that does not belong to the hub, which
  // separates a refused pin from an unreadable file.
  auto stranger = fakes::FakePeer::start({}, fakes::Scheme::https);
  ASSERT_TRUE(stranger);
  ASSERT_TRUE(core::files::write_atomic(other, (*stranger)->cert_pem(), 0644));
  struct Case {
    const char* name;
    Json settings;  // empty: the hub's own client configuration decides
    bool healthy;
  };
  const Case cases[] = {
      {"detected from the hub's own file, its certificate pinned", Json::object(), true},
      {"stored host and certificate, no token needed", {{"pellmoor_host", "127.0.0.1"}, {"pellmoor_cert_path", cert.string()}}, true},
      {"stored host reached by another name: not checked", {{"pellmoor_host", "localhost"}, {"pellmoor_cert_path", cert.string()}}, true},
      {"stored host without a certificate path: the hub's own", {{"pellmoor_host", "127.0.0.1"}}, true},
      {"a path of blanks names no file: the hub's own", {{"pellmoor_host", "127.0.0.1"}, {"pellmoor_cert_path", "  "}}, true},
      {"an unreadable certificate file", {{"pellmoor_host", "127.0.0.1"}, {"pellmoor_cert_path", "/nonexistent/hub.pem"}}, false},
      {"another peer's certificate", {{"pellmoor_host", "127.0.0.1"}, {"pellmoor_cert_path", other.string()}}, false},
      {"a host with a scheme is no address", {{"pellmoor_host", "https://127.0.0.1"}, {"pellmoor_cert_path", cert.string()}}, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sidecar_kit::config::write_config(config::profile(), c.settings));
    EXPECT_EQ(links::check_pellmoor_health(), c.healthy) << c.name;
  }
  // Without the hub's file a blank path has no certificate to pin, and
  // neither a stored host nor the file gives no hub at all.
  fs::remove(*core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json");
  // Both settings were healthy in the table above. The hub still runs and only its file is gone,
  // so the change to false comes from the file alone.
  for (const Json& settings : {Json{{"pellmoor_host", "127.0.0.1"}}, Json::object()}) {
    ASSERT_TRUE(sidecar_kit::config::write_config(config::profile(), settings));
    EXPECT_FALSE(links::check_pellmoor_health()) << settings.dump();
  }
}

TEST_F(LinksTest, AHubHostWithABlankCertificatePathNeedsTheHubsOwnFile) {
  const fs::path hub_file = *core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json";
  // The whole message is compared, directory and closing slash included, as it tells the user
  // where the hub's file is looked for.
  const std::string needed =
      "Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it writes "
      "client_config.json in " + hub_file.parent_path().string() + "/";
  // One known key, so that the check after the refusals can show the file was not touched.
  ASSERT_TRUE(sidecar_kit::config::write_config(config::profile(), {{"port", 9001}}));
  // Empty and a single space are both blank: the path is trimmed before it is judged.
  for (const char* blank : {"", " "}) {
    auto refused = links::save(Link::pellmoor, restart_, "127.0.0.1", blank, "t");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), needed);
  }
  // The refusal comes before the write and before the restart, so the running server keeps its
  // settings.
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(stored(), (Json{{"port", 9001}}));
  // Switching the link off, a path given, and Graphwick's link need nothing of the hub.
  EXPECT_TRUE(links::save(Link::pellmoor, restart_, "", "", ""));
  // Nothing exists at /c/hub.pem. Saving asks only for a path that is not blank; whether the file
  // can be read is left to the probe.
  EXPECT_TRUE(links::save(Link::pellmoor, restart_, "127.0.0.1", "/c/hub.pem", "t"));
  EXPECT_TRUE(links::save(Link::graphwick, restart_, "https://g", "", "t"));
  fs::create_directories(hub_file.parent_path());
  ASSERT_TRUE(core::files::write_atomic(
      hub_file, core::json::compact(Json{{"host", "127.0.0.1"}, {"cert_pem", "PEM"}, {"token", "hubtok"}}), 0600));
  // The save refused in the loop above, accepted now that the hub's file is there.
  EXPECT_TRUE(links::save(Link::pellmoor, restart_, "127.0.0.1", "", "t"));
  // The path stays blank in the settings and is not filled in from the hub's file.
  EXPECT_EQ(stored()["pellmoor_cert_path"], "");
  // Three saves before the hub's file was written and one after it; the two refusals add nothing.
  EXPECT_EQ(restarts_, 4);
}

TEST_F(LinksTest, GraphwickProbe) {
  // The healthy route answers 204, so success is not tied to 200, and the base path "/base" shows
  // that the probe adds "/health" to the stored host's path.
  auto peer = fakes::FakePeer::start({{.method = "GET", .path = "/base/health", .status = 204},
                                      {.method = "GET", .path = "/down/health", .status = 503}},
                                     fakes::Scheme::https);
  ASSERT_TRUE(peer);
  const fs::path cert = isolated_.root() / "graphwick.pem";
  ASSERT_TRUE(core::files::write_atomic(cert, (*peer)->cert_pem(), 0644));
  const std::string base = (*peer)->base_url();
  struct Case {
    const char* name;
    Json settings;
    bool healthy;
    std::size_t sent;  // requests the peer has seen afterwards, in all
  };
  const Case cases[] = {
      {"no host", Json::object(), false, 0},
      {"trailing slashes dropped, path kept", {{"graphwick_host", base + "/base//"}, {"graphwick_cert_path", cert.string()}}, true, 1},
      {"503", {{"graphwick_host", base + "/down"}, {"graphwick_cert_path", cert.string()}}, false, 2},
      {"certificate file missing: nothing sent", {{"graphwick_host", base + "/base"}, {"graphwick_cert_path", (isolated_.root() / "none.pem").string()}}, false, 2},
      {"no certificate: the system's roots refuse it", {{"graphwick_host", base + "/base"}}, false, 2},
      {"no scheme", {{"graphwick_host", base.substr(8) + "/base"}, {"graphwick_cert_path", cert.string()}}, false, 2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sidecar_kit::config::write_config(config::profile(), c.settings));
    EXPECT_EQ(links::check_graphwick_health(), c.healthy) << c.name;
    EXPECT_EQ((*peer)->requests().size(), c.sent) << c.name;
  }
  // No case stores a token, and the two requests that did arrive carry no authorization header.
  for (const auto& r : (*peer)->requests()) EXPECT_EQ(r.header("authorization"), nullptr);
}

}  // namespace
}  // namespace neurovel
