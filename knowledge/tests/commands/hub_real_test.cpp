// The hub commands against the real pellmoor on its fixed ports, in a
// private network namespace: the hub's own client configuration detected,
// this app's events read back, and the link re-imported, spoiled and cleared.

#include <csignal>
#include <filesystem>

#include "core/base/paths.hpp"
#include "core/net/client.hpp"
#include "core/proc/process.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge/tests/commands/command_fixture.hpp"

namespace thinkrel::testing {
namespace {

// Runs the hub commands against a live hub process and follows one link through its whole life.
// SetUp registers the commands, starts the hub, waits until its configuration can be detected and
// then until its API answers, because each step needs the one before. The test posts events
// through its own pinned client, as the commands only read, and checks what the commands return
// from the detected, stored and cleared links. TearDown stops the process and may be called early
// by the test itself.
class KnowledgeRealHubCommands : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // Set before hub_commands is given the profile, so the commands are built with this limit.
    profile.hub_timeout = 5s;
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::hub_commands(profile, [this]() -> core::Status {
      ++restarts;
      return {};
    })));
    // The hub's error output goes to the test's own, so a hub that fails to start can be
    // diagnosed.
    auto started = core::proc::Process::start({.argv = {PELLMOOR_EXE, "--headless"},
                                               .out = core::proc::Output::discard,
                                               .err = core::proc::Output::inherit});
    ASSERT_TRUE(started) << started.error().chain();
    // Kept before the waits below: if one of them fails, gtest still calls TearDown, which then
    // has a process to stop.
    hub.emplace(std::move(*started));
    // Detection alone is not enough, since the client below pins the certificate and needs it to
    // be there.
    ASSERT_TRUE(core::testing::eventually([&] {
      detected = sidecar_kit::config::auto_detect_pellmoor(profile);
      return detected && !detected->cert_pem.empty();
    })) << "the hub wrote no client configuration";
    auto client = core::net::HttpClient::create(core::net::Trust::pinned(detected->cert_pem));
    ASSERT_TRUE(client);
    api.emplace(std::move(*client));
    // The configuration file can appear before the port answers, hence a second wait.
    ASSERT_TRUE(core::testing::eventually([&] {
      auto r = api->send({.url = "https://127.0.0.1:4001/health"});
      return r && r->ok();
    })) << "the hub's events API never answered";
  }

  void TearDown() override {
    // Empty when the hub did not start, or when the test has already stopped it and reset the
    // member.
    if (!hub) return;
    (void)hub->signal(SIGTERM);
    hub->wait(std::chrono::seconds(10));
  }

  // Uses the detected token whatever link the app has stored, so posting does not depend on the
  // commands under test.
  void post_event(const std::string& source_app, const std::string& type) const {
    core::net::HttpRequest r{.method = "POST", .url = "https://127.0.0.1:4001/events"};
    r.json(Json{
        {"source_app", source_app}, {"session_id", "s"}, {"hook_event_type", type}, {"payload", Json::object()}});
    r.bearer(detected->token);
    auto answer = api->send(r);
    ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->status_line() : answer.error().message());
  }

  std::optional<core::proc::Process> hub;
  std::optional<sidecar_kit::config::DetectedPellmoor> detected;
  std::optional<core::net::HttpClient> api;
  int restarts = 0;
};

// Keeps the order of the answer. An "error: ..." text is not JSON, so parsing throws and the test
// fails there.
std::vector<std::string> types_of(const std::string& events) {
  std::vector<std::string> types;
  for (const auto& e : Json::parse(events)) types.push_back(e.value("hook_event_type", "?"));
  return types;
}

TEST_F(KnowledgeRealHubCommands, DetectReadReimportSpoilClear) {
  EXPECT_EQ(outcome("check_pellmoor_health"), "true");
  for (const char* type : {"First", "Second", "Third"}) post_event("Thinkrel", type);
  // Posted last and by another app, so it would come first into any limit that was applied before
  // the filter.
  post_event("Neurovel", "Other");
  EXPECT_EQ(types_of(outcome("get_hub_recent_events")), (std::vector<std::string>{"First", "Second", "Third"}));
  // A limit keeps the newest events but lists them oldest first: 2 of First, Second, Third gives
  // Second, Third. Were Other counted, only Third would be left.
  EXPECT_EQ(types_of(outcome("get_hub_recent_events", {{"limit", 2}})), (std::vector<std::string>{"Second", "Third"}));

  auto reimported = run("reimport_pellmoor_config");
  ASSERT_TRUE(reimported) << reimported.error();
  EXPECT_EQ((*reimported)["host"], detected->host);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(core::files::read_file(sidecar_kit::config::pellmoor_stored_cert_path(profile)).value_or(""),
            detected->cert_pem);
  // From here the link comes from the app's own settings, with the copied certificate.
  EXPECT_EQ(outcome("check_pellmoor_health"), "true");
  EXPECT_EQ(types_of(outcome("get_hub_recent_events", {{"limit", 1}})), (std::vector<std::string>{"Third"}));

  // A stored token the hub refuses: its empty 401 is no JSON.
  const std::string cert = sidecar_kit::config::pellmoor_stored_cert_path(profile).string();
  const Json spoiled = {{"host", detected->host}, {"certPath", cert}, {"token", "wrong"}};
  ASSERT_EQ(outcome("save_pellmoor_config", spoiled), "null");
  // Health sends no token, so a wrong one does not show here.
  EXPECT_EQ(outcome("check_pellmoor_health"), "true");
  EXPECT_EQ(outcome("get_hub_recent_events"), "error: error decoding response body");

  // Cleared: the hub's own file again.
  EXPECT_EQ(outcome("clear_pellmoor_config"), "null");
  // One each for the import, the save and the clear.
  EXPECT_EQ(restarts, 3);
  EXPECT_EQ(types_of(outcome("get_hub_recent_events", {{"limit", 1}})), (std::vector<std::string>{"Third"}));

  // The hub gone: health false, events the send error.
  TearDown();
  hub.reset();
  EXPECT_EQ(outcome("check_pellmoor_health"), "false");
  // A send error and not "not configured": the hub's file outlives the process and is still
  // detected.
  EXPECT_EQ(outcome("get_hub_recent_events"),
            "error: error sending request for url (https://" + detected->host +
                ":4001/events/recent?source_app=Thinkrel&limit=10)");
}

}  // namespace
}  // namespace thinkrel::testing
