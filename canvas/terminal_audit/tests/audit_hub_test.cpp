// The audit against the real pellmoor on its fixed ports, in a private
// network namespace: the start-up finds the hub's audit channel from the
// file the hub writes, and what the panes type and print lands in the
// hub's encrypted audit store, readable again through /audit/recent,
// without the hidden input, the private key or a value the vault holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "canvas/terminal_audit/audit_start.hpp"
#include "canvas/terminal_audit/session_event.hpp"
#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/tests/socket_host.hpp"

namespace tessaly::terminal_audit {
namespace {

using core::json::Json;
using core::testing::eventually;
using namespace std::chrono_literals;

class AuditWithRealHub : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = core::proc::Process::start(
        {.argv = {PELLMOOR_EXE, "--headless"}, .out = core::proc::Output::discard, .err = core::proc::Output::discard});
    ASSERT_TRUE(started) << started.error().chain();
    hub_.emplace(std::move(*started));
    const auto file = env.data_home() / "pellmoor" / "tls" / "audit_client_config.json";
    ASSERT_TRUE(eventually([&] {
      auto text = core::files::read_file(file);
      if (!text) return false;
      if (auto read = parse_audit_config(*text)) config = *read;
      return !config.token.empty();
    })) << "the hub wrote no audit client configuration";
    auto trail = core::net::HttpClient::create(core::net::Trust::pinned(config.cert_pem));
    ASSERT_TRUE(trail) << trail.error().chain();
    trail_.emplace(std::move(*trail));
    ASSERT_TRUE(eventually([&] { return recent().is_array(); })) << "the audit port does not answer";
  }

  void TearDown() override {
    if (!hub_) return;
    (void)hub_->signal(SIGTERM);
    hub_->wait(10s);
  }

  // The trail, newest first; null while it cannot be read.
  Json recent() {
    core::net::HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(config.port) + "/audit/recent?limit=10000";
    request.bearer(config.token);
    request.timeout = 5s;
    auto answer = trail_->send(request);
    if (!answer || !answer->ok()) return nullptr;
    auto body = answer->json();
    return body ? *body : Json(nullptr);
  }

  // What the canvas posted, oldest first, without the hub's ids and times.
  std::vector<Json> from_canvas() {
    std::vector<Json> found;
    const auto trail = recent();
    if (!trail.is_array()) return found;
    for (auto it = trail.rbegin(); it != trail.rend(); ++it)
      if ((*it)["source_app"] == "Tessaly")
        found.push_back({{"session_id", (*it)["session_id"]},
                         {"event_type", (*it)["event_type"]},
                         {"payload", (*it)["payload"]}});
    return found;
  }

  core::testing::IsolatedEnv env;
  AuditConfig config;

 private:
  std::optional<core::proc::Process> hub_;
  std::optional<core::net::HttpClient> trail_;
};

TEST_F(AuditWithRealHub, PaneTrafficLandsInTheAuditTrailWithoutSecrets) {
  auto made = AuditState::make();
  const AuditSender& sender = made.state.sender;
  // Queued before the flusher starts, so it takes them in one batch and
  // the quiet time cannot cut the output in two.
  sender.push("pane-1", kInput, "echo hi\r");
  sender.push("pane-1", kOutput, "echo hi\r\nhi\r\n");
  sender.push("pane-1", kInput, "read -s pw\r");
  sender.push("pane-1", kInput, "s3cr3t-value", core::proc::InputEcho::hidden_lines);
  sender.push("pane-1", kInput, "\r", core::proc::InputEcho::hidden_lines);
  sender.push("pane-1", kOutput, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE");
  sender.push("pane-1", kOutput, "AAAAAABG5vbmUAAAAEbm9uZQ\n-----END OPENSSH PRIVATE KEY-----\n$ ");
  std::unique_ptr<Flusher> flusher;
  {
    core::testing::CapturedOutput output;
    flusher = start_audit(made.receiver, made.slot, {.flusher = {.quiet_time = 200ms}});
    EXPECT_EQ(output.out(), "[tessaly] Pellmoor audit client ready (port 4002)\n");
  }
  ASSERT_TRUE(made.slot->get());
  // Not ordered with the flusher's posts.
  send_session_event(*made.slot, "pane-2", "tui.session_started", Json::object());

  const std::vector<Json> expected = {
      {{"session_id", "pane-1"}, {"event_type", "tui.command_executed"}, {"payload", {{"command", "echo hi"}}}},
      {{"session_id", "pane-1"}, {"event_type", "tui.command_executed"}, {"payload", {{"command", "read -s pw"}}}},
      {{"session_id", "pane-1"}, {"event_type", "tui.command_executed"}, {"payload", {{"command", "[hidden input]"}}}},
      {{"session_id", "pane-1"},
       {"event_type", "tui.sensitive_output"},
       {"payload", {{"pattern_matched", "BEGIN OPENSSH"}, {"output_redacted", true}}}},
      {{"session_id", "pane-1"}, {"event_type", "tui.terminal_output"}, {"payload", {{"output", "echo hi\nhi$"}}}},
  };
  const Json session_event = {
      {"session_id", "pane-2"}, {"event_type", "tui.session_started"}, {"payload", Json::object()}};
  std::vector<Json> found;
  ASSERT_TRUE(eventually([&] { return (found = from_canvas()).size() >= expected.size() + 1; }))
      << Json(found).dump(1);
  const auto session = std::find(found.begin(), found.end(), session_event);
  ASSERT_NE(session, found.end()) << Json(found).dump(1);
  found.erase(session);
  EXPECT_EQ(found, expected) << Json(found).dump(1);
  const auto whole = recent().dump();
  EXPECT_EQ(whole.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(whole.find("b3BlbnNz"), std::string::npos);
}

// An agent's screen shows the value the vault handed it. The vault takes
// its values out of a pane's output before the output is posted, also one
// that the threshold cut in two; with no vault, or a locked one, nothing can
// be taken out, and the output is posted as it was.
TEST_F(AuditWithRealHub, AVaultValueAPaneShowedIsWithheldFromTheStore) {
  const std::string value = "ghp_R3alT0kenValue";
  std::optional<::lockmere::testing::SocketHost> vault;
  const auto serve_vault = [&] {
    vault.emplace(env.home() / ".lockmere");  // where the canvas looks first
    auto v = vault->vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    ASSERT_TRUE(v->add_secret({.name = "github", .fields = {{"token", value}}, .ai_accessible = true}));
    ASSERT_TRUE(v->add_secret({.name = "bank", .fields = {{"pin", "98765432-bank"}}}));
  };
  const std::string W = "[vault value withheld]";
  struct Row {
    const char* vault;
    std::vector<std::string> posted;  // the pane's outputs, in order
    std::string command;              // the line typed after them
  };
  const Row rows[] = {
      {"none", {"token: " + value + "\nbank 98765432-bank\n$", "next one: ghp_R3al", "T0kenValue is done"},
       "export T=" + value},
      {"unlocked", {"token: " + W + "\nbank 98765432-bank\n$", "next one:", W + " is done"}, "export T=" + W},
      {"locked", {"token: " + value + "\nbank 98765432-bank\n$", "next one: ghp_R3al", "T0kenValue is done"},
       "export T=" + value},
  };
  for (const auto& row : rows) {
    const std::string pane = std::string("pane-") + row.vault;
    if (row.vault == std::string_view("unlocked")) serve_vault();
    if (row.vault == std::string_view("locked")) vault->vault->lock()->lock();
    auto made = AuditState::make();
    // Only the threshold posts: the quiet time never passes here.
    const auto flusher =
        start_audit(made.receiver, made.slot, {.flusher = {.quiet_time = std::chrono::hours(1), .flush_threshold = 16}});
    ASSERT_TRUE(made.slot->get());
    const auto outputs = [&] {
      std::vector<std::string> found;
      for (const auto& event : from_canvas())
        if (event["session_id"] == pane) found.push_back(event["payload"]["output"].get<std::string>());
      return found;
    };
    made.state.sender.push(pane, kOutput, "token: " + value + "\r\nbank 98765432-bank\r\n$ ");
    ASSERT_TRUE(eventually([&] { return outputs().size() == 1; })) << row.vault;
    // Cut where the first post ends: the rest comes in another batch.
    made.state.sender.push(pane, kOutput, "next one: ghp_R3al");
    ASSERT_TRUE(eventually([&] { return outputs().size() == 2; })) << row.vault;
    made.state.sender.push(pane, kOutput, "T0kenValue is done\r\n");
    std::vector<std::string> found;
    ASSERT_TRUE(eventually([&] { return (found = outputs()).size() >= row.posted.size(); })) << row.vault;
    EXPECT_EQ(found, row.posted) << row.vault;
    // A value pasted into a typed line.
    made.state.sender.push(pane, kInput, "export T=" + value + "\r");
    std::vector<std::string> commands;
    ASSERT_TRUE(eventually([&] {
      commands.clear();
      for (const auto& event : from_canvas())
        if (event["session_id"] == pane && event["payload"].contains("command"))
          commands.push_back(event["payload"]["command"].get<std::string>());
      return !commands.empty();
    })) << row.vault;
    EXPECT_EQ(commands, std::vector<std::string>{row.command}) << row.vault;
  }
  EXPECT_EQ(std::ranges::count(vault->vault->lock()->db().list_audit_log(100).value(), "read", &::lockmere::AuditEntry::action), 0)
      << "withholding reads no value out";
}

TEST(AuditWithoutHub, StartsTheFlusherAndSaysNothing) {
  core::testing::IsolatedEnv env;
  auto made = AuditState::make();
  core::testing::CapturedOutput output;
  auto flusher = start_audit(made.receiver, made.slot, {.flusher = {.quiet_time = 50ms}});
  EXPECT_NE(flusher, nullptr);
  EXPECT_FALSE(made.slot->get());
  // Audit off drains the queue all the same, so the panes never see it full.
  for (int i = 0; i < 10; ++i) made.state.sender.push("p", kInput, "ls\r");
  EXPECT_TRUE(eventually([&] { return made.receiver->size() == 0; }));
  EXPECT_EQ(output.out(), "");
}

}  // namespace
}  // namespace tessaly::terminal_audit
