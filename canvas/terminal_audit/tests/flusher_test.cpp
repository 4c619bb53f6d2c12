// The flusher and the session events against a stand-in audit endpoint:
// what is posted, in which order and with which token; output held back
// below the threshold until the quiet time; a hub that never answers.

#include "canvas/terminal_audit/flusher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "canvas/terminal_audit/audit_client.hpp"
#include "canvas/terminal_audit/session_event.hpp"
#include "canvas/lockmere/tests/scripted_vault.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace tessaly::terminal_audit {
namespace {

using core::json::Json;
using core::proc::InputEcho;
using namespace std::chrono_literals;

constexpr const char* kToken = " audit-token";  // kept exactly, blank and all

class FlusherFixture : public ::testing::Test {
 protected:
  void start(FlusherOptions options, bool answer = true, std::chrono::milliseconds post_limit = 5s) {
    endpoint(answer, post_limit);
    run(options);
  }
  void run(FlusherOptions options) { flusher = spawn_flusher(made.receiver, made.slot, options); }
  void endpoint(bool answer = true, std::chrono::milliseconds post_limit = 5s) {
    auto started = fakes::FakePeer::start(
        {{.method = "POST", .path = "/audit/events", .body = R"({"id":1,"ok":true})", .never_answer = !answer}},
        fakes::Scheme::https);
    ASSERT_TRUE(started) << started.error().chain();
    peer = std::move(*started);
    auto client = AuditClient::create({"127.0.0.1", peer->port(), peer->cert_pem(), kToken}, {post_limit});
    ASSERT_TRUE(client) << client.error().chain();
    made.slot->set(std::make_shared<const AuditClient>(std::move(*client)));
  }

  void type(std::string_view session, std::string_view bytes, InputEcho echo = InputEcho::terminal) {
    made.state.sender.push(session, kInput, bytes, echo);
  }
  void print(std::string_view session, std::string_view bytes) { made.state.sender.push(session, kOutput, bytes); }

  // The bodies of the first `n` posts; fails unless each is a proper post.
  std::vector<Json> posted(std::size_t n) {
    std::vector<Json> bodies;
    for (const auto& r : peer->wait_for(n, 15s)) {
      const auto* auth = r.header("Authorization");
      EXPECT_TRUE(auth && *auth == std::string("Bearer ") + kToken);
      bodies.push_back(Json::parse(r.body));
    }
    EXPECT_EQ(bodies.size(), n);
    return bodies;
  }

  static Json event(std::string session, std::string type, Json payload) {
    return {{"source_app", "Tessaly"}, {"session_id", session}, {"event_type", type}, {"payload", payload}};
  }

  core::testing::IsolatedEnv env;
  AuditState::Made made = AuditState::make();
  std::unique_ptr<fakes::FakePeer> peer;
  std::unique_ptr<Flusher> flusher;
};

TEST_F(FlusherFixture, OutputWaitsBelowTheThresholdAndEveryPaneGoesOnceOnePaneReachesIt) {
  // The quiet time never passes here: only the threshold posts output.
  start({.quiet_time = std::chrono::hours(1), .flush_threshold = 8192});
  print("p1", std::string(8191, 'a'));
  print("p2", "  two  ");
  type("p2", "ls\r");
  auto first = posted(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], event("p2", "tui.command_executed", {{"command", "ls"}}));

  print("p1", "a");
  auto all = posted(3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1], event("p1", "tui.terminal_output", {{"output", std::string(8192, 'a')}}));
  EXPECT_EQ(all[2], event("p2", "tui.terminal_output", {{"output", "two"}}));
}

TEST_F(FlusherFixture, QuietTimePostsEventsInOrderThenTheOutputWithoutSecrets) {
  endpoint();
  type("p", "sudo true\r");
  print("p", "[sudo] password for me: ");
  type("p", "hunter2", InputEcho::hidden_lines);
  type("p", "\r", InputEcho::hidden_lines);
  print("p", "\r\nok\r\n");
  print("p", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXkt");
  print("p", "djEAAAAABG5vbmUAAAAEbm9uZQ\n-----END OPENSSH PRIVATE KEY-----\nbye\n");
  // Started with every chunk queued: one batch, then the quiet time.
  run({.quiet_time = 100ms});
  auto all = posted(4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], event("p", "tui.privilege_escalated", {{"command", "sudo true"}}));
  EXPECT_EQ(all[1], event("p", "tui.sensitive_output", {{"pattern_matched", "password"}, {"output_redacted", true}}));
  EXPECT_EQ(all[2], event("p", "tui.command_executed", {{"command", "[hidden input]"}}));
  EXPECT_EQ(all[3]["event_type"], "tui.sensitive_output");
  auto rest = posted(5);
  ASSERT_EQ(rest.size(), 5u);
  EXPECT_EQ(rest[4], event("p", "tui.terminal_output", {{"output", "okbye"}}));
  for (const auto& r : peer->requests()) {
    EXPECT_EQ(r.body.find("hunter2"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("b3BlbnNz"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("djEAAAAA"), std::string::npos) << r.body;
  }
}

TEST_F(FlusherFixture, KeysThatNoOutputShowedAreHiddenOnceTheQuietTimePasses) {
  start({.quiet_time = 100ms});
  // A raw-mode prompt that shows nothing and prints nothing after.
  type("p", "hunter2\r", InputEcho::by_program);
  auto one = posted(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], event("p", "tui.command_executed", {{"command", "[hidden input]"}}));
}

TEST_F(FlusherFixture, HubThatNeverAnswersIsGivenUpAndDoesNotHoldTheEnd) {
  start({.quiet_time = std::chrono::hours(1)}, /*answer=*/false, /*post_limit=*/300ms);
  type("p", "one\rtwo\r");
  // The second post starts only once the first was given up.
  auto both = posted(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]["payload"], (Json{{"command", "two"}}));

  type("p", "three\r");
  ASSERT_EQ(peer->wait_for(3, 15s).size(), 3u);
  const auto before = std::chrono::steady_clock::now();
  flusher.reset();  // waits for the post under way, within its limit
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(FlusherFixture, PanesGoOnWhileAPostHangsAndTheQueueDropsWhatItCannotHold) {
  start({.quiet_time = std::chrono::hours(1)}, /*answer=*/false, /*post_limit=*/2s);
  type("p", "one\r");
  ASSERT_EQ(peer->wait_for(1, 15s).size(), 1u);
  // The flusher waits on its post: nothing leaves the queue meanwhile.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 3000; ++i) print("p", "x");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(made.receiver->size(), kChannelCapacity);
}

TEST_F(FlusherFixture, EndingWaitsForOnePostNotForEveryPanesOutput) {
  endpoint(/*answer=*/false, /*post_limit=*/300ms);
  for (int pane = 0; pane < 40; ++pane) print("pane-" + std::to_string(pane), "output");
  run({.quiet_time = 50ms});
  ASSERT_EQ(peer->wait_for(1, 15s).size(), 1u);
  const auto before = std::chrono::steady_clock::now();
  flusher.reset();
  // Forty posts given up one by one would take 12 s.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_LT(peer->requests().size(), 40u);
}

// An output of two requests, the end told to stop while the vault reads the
// first: the second part, which the vault never saw, is not posted.
TEST_F(FlusherFixture, AStopWhileTheVaultIsAskedPostsNothingTheVaultDidNotSee) {
  endpoint();
  const auto sock = env.root() / "canvas.sock";
  lockmere::testing::ScriptedVault vault(sock);
  vault.answer(std::nullopt);
  const lockmere::VaultSocket socket{.path = [sock] { return sock; }, .time_limit = 5s};
  std::map<std::string, std::string> output{{"s1", std::string(kRedactPieceBytes, 'a') + " sk-live-unseen "}};
  std::atomic<bool> stopping = false;
  std::thread flushing([&] { flush_stdout(*made.slot->get(), output, socket, false, &stopping); });
  for (int i = 0; i < 1000 && vault.requests().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(vault.requests().size(), 1u);
  stopping = true;
  vault.release(R"({"ok":true,"data":{"text":"a","held":0}})");
  flushing.join();
  EXPECT_TRUE(peer->wait_for(1, 300ms).empty());
}

TEST_F(FlusherFixture, SessionEventsGoStraightToTheHub) {
  start({.quiet_time = std::chrono::hours(1)});
  send_session_event(*made.slot, "pane-7", "tui.session_started", Json::object());
  auto one = posted(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], event("pane-7", "tui.session_started", Json::object()));
  EXPECT_EQ(peer->requests().front().body,
            R"({"source_app":"Tessaly","session_id":"pane-7","event_type":"tui.session_started","payload":{}})");
}

}  // namespace
}  // namespace tessaly::terminal_audit
