// The Claude runner against a recording stand-in of the tool, and against
// the real command-line tool talking to a stand-in of the Messages API.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/claude_runner.hpp"
#include "dictation/commands/claude_commands.hpp"
#include "tests/fakes/messages_peer.hpp"
#include "tests/fakes/recorded_args.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::testing::ScopedEnvVar;
using core::testing::TempDir;

const fs::path kFakeClaude = fs::path(BELMORIX_FAKES_DIR) / "fake_claude.sh";
const std::string kFixedPath = "/usr/local/bin:/opt/homebrew/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin";

std::string read_text(const fs::path& path) { return core::files::read_file(path).value_or(""); }

class ClaudeRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_->events->set_target(&recorder_);
    fs::create_directories(record());
  }
  void TearDown() override { state_->events->set_target(nullptr); }

  fs::path record() const { return dir_.path() / "record"; }

  // Writes the bytes the stand-in prints on standard output and error.
  void prints(const std::string& out, const std::string& err) {
    ASSERT_TRUE(core::files::write_atomic(dir_.path() / "out", out, 0600));
    ASSERT_TRUE(core::files::write_atomic(dir_.path() / "err", err, 0600));
  }

  // Only what is emitted from now on counts.
  void restart() { from_ = recorder_.emitted().size(); }
  std::vector<core::shell::RecordingEmitter::Emitted> emitted() const {
    auto all = recorder_.emitted();
    return {all.begin() + static_cast<std::ptrdiff_t>(from_), all.end()};
  }
  std::vector<std::string> chunks() const {
    std::vector<std::string> texts;
    for (const auto& e : emitted())
      if (e.event == "claude-output-chunk") texts.push_back(e.payload.get<std::string>());
    return texts;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : emitted()) names.push_back(e.event);
    return names;
  }

  std::map<std::string, std::string> child_env() const {
    std::map<std::string, std::string> env;
    for (const auto& entry : fakes::split_recorded(read_text(record() / "env"))) {
      auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
  }

  TempDir dir_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  core::shell::RecordingEmitter recorder_;
  std::size_t from_ = 0;
  ScopedEnvVar record_var_{"FAKE_CLAUDE_RECORD", record().string()};
  ScopedEnvVar out_var_{"FAKE_CLAUDE_STDOUT", (dir_.path() / "out").string()};
  ScopedEnvVar err_var_{"FAKE_CLAUDE_STDERR", (dir_.path() / "err").string()};
};

TEST_F(ClaudeRunnerTest, StartsTheToolWithItsArgumentsEnvironmentDirectoryAndNoInput) {
  prints("", "");
  ScopedEnvVar nested("CLAUDECODE", "1");
  ScopedEnvVar color("FORCE_COLOR", "3");
  struct Case {
    std::optional<std::string> own_path;
    std::string child_path;
  };
  const std::string own = "/opt/own/bin:" + std::string(std::getenv("PATH"));
  for (const Case& c : {Case{own, kFixedPath + ":" + own}, Case{std::nullopt, kFixedPath + ":"}}) {
    SCOPED_TRACE(c.child_path);
    ScopedEnvVar path("PATH", c.own_path);
    const std::string prompt = "fix the \"bug\"; $(touch owned) *";
    ASSERT_TRUE(claude::run_claude(prompt, dir_.path().string(), *state_, {kFakeClaude.string()}));

    EXPECT_EQ(fakes::split_recorded(read_text(record() / "argv")),
              (std::vector<std::string>{"-p", prompt, "--dangerously-skip-permissions"}));
    auto env = child_env();
    EXPECT_EQ(env["PATH"], c.child_path);
    EXPECT_EQ(env["FORCE_COLOR"], "0");
    EXPECT_EQ(env["NO_COLOR"], "1");
    EXPECT_FALSE(env.contains("CLAUDECODE"));
    EXPECT_EQ(env["FAKE_CLAUDE_RECORD"], record().string());  // the rest of the environment is kept
    EXPECT_EQ(read_text(record() / "cwd"), dir_.path().string() + "\n");
    EXPECT_EQ(read_text(record() / "stdin"), "/dev/null\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "owned"));
  }
}

TEST_F(ClaudeRunnerTest, WorkingDirectoryIsTheAppsWhenEmptyAndNeverExpanded) {
  prints("", "");
  ASSERT_TRUE(claude::run_claude("hi", "", *state_, {kFakeClaude.string()}));
  EXPECT_EQ(read_text(record() / "cwd"), fs::current_path().string() + "\n");

  restart();
  fs::remove(record() / "argv");
  ScopedEnvVar home("HOME", dir_.path().string());
  fs::create_directories(dir_.path() / "work");
  auto failed = claude::run_claude("hi", "~/work", *state_, {kFakeClaude.string()});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("~/work"), std::string::npos) << failed.error().message();
  EXPECT_FALSE(fs::exists(record() / "argv"));
  EXPECT_TRUE(emitted().empty());
}

TEST_F(ClaudeRunnerTest, ForwardsEachLineOfBothStreamsThenCompletes) {
  struct Case {
    const char* name;
    std::string out, err;
    std::vector<std::string> chunks;
    bool ordered = true;
  };
  const std::string long_line(20000, 'x');
  const std::vector<Case> cases = {
      {"colour codes and CRLF", "\x1b[32mDone\x1b[0m\r\n\x1b[1;31mbold\x1b[m red\n", "", {"Done", "bold red"}},
      {"an escape that is not a colour code stays", "a\x1b[12\n\x1b(Bb\n", "", {"a\x1b[12", "\x1b(Bb"}},
      {"empty lines and a last line without a line feed", "one\n\ntwo", "", {"one", "", "two"}},
      {"blank error lines are dropped, others kept untrimmed", "", "  \n\t\r\n warn \n", {" warn "}},
      {"a line longer than the read buffer", long_line + "\n", "", {long_line}},
      {"invalid UTF-8 ends only its own stream", "ok\n\xff\xfe\nlater\n", "err\n", {"err", "ok"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    prints(c.out, c.err);
    ASSERT_TRUE(claude::run_claude("go", "", *state_, {kFakeClaude.string()}));
    auto got = chunks();
    if (!c.ordered) std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.chunks);
    const auto names = event_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "claude-output-complete");
    EXPECT_EQ(std::count(names.begin(), names.end(), "claude-output-complete"), 1);
  }
}

TEST_F(ClaudeRunnerTest, LocatesTheToolByTheFirstCandidateThatExistsThenByWhich) {
  const fs::path exists_a = dir_.path() / "a-claude", exists_b = dir_.path() / "b-claude", missing = dir_.path() / "none";
  std::ofstream(exists_a) << "";  // not executable: only existence counts
  fs::create_directories(exists_b);
  const fs::path on_path = dir_.path() / "bin";
  fs::create_directories(on_path);
  fs::copy_file(kFakeClaude, on_path / "claude");
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  ScopedEnvVar path("PATH", on_path.string() + ":/usr/bin:/bin");

  EXPECT_EQ(claude::locate_claude({missing.string(), exists_a.string(), exists_b.string()}), exists_a.string());
  EXPECT_EQ(claude::locate_claude({missing.string(), exists_b.string(), exists_a.string()}), exists_b.string());
  EXPECT_EQ(claude::locate_claude({missing.string()}), (on_path / "claude").string());  // which's line feed trimmed
  ScopedEnvVar bare("PATH", empty.string());
  EXPECT_EQ(claude::locate_claude({missing.string()}), std::nullopt);  // no claude, and no which either

  auto failed = claude::run_claude("hi", "", *state_, {missing.string()});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), claude::kClaudeNotFound);
  EXPECT_TRUE(emitted().empty());
}

class ClaudeCommandsTest : public ClaudeRunnerTest {
 protected:
  void SetUp() override {
    ClaudeRunnerTest::SetUp();
    ASSERT_TRUE(core::shell::add_all(registry_, claude_commands(state_, {kFakeClaude.string()})));
  }
  core::shell::CommandResult call(const char* name, core::json::Json args = core::json::Json::object()) {
    return registry_.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  core::shell::CommandRegistry registry_;
};

TEST_F(ClaudeCommandsTest, SendAnswersNullAfterTheToolEndsEvenWhenItFails) {
  prints("thinking\n", "something broke\n");
  ScopedEnvVar exit_code("FAKE_CLAUDE_EXIT", "1");
  state_->settings->value.claudeWorkingDirectory = dir_.path().string();
  auto answer = call("send_to_claude", {{"text", "hello"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  EXPECT_EQ(read_text(record() / "cwd"), dir_.path().string() + "\n");
  auto got = chunks();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"something broke", "thinking"}));
  EXPECT_EQ(event_names().back(), "claude-output-complete");

  state_->settings->value.claudeWorkingDirectory = (dir_.path() / "gone").string();
  auto refused = call("send_to_claude", {{"text", "hello"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("gone"), std::string::npos) << refused.error();
}

TEST_F(ClaudeCommandsTest, InterruptStopsEveryRunningRunAndEachStillCompletes) {
  prints("started\n", "");
  ScopedEnvVar sleep_for("FAKE_CLAUDE_SLEEP", "600");
  auto first = std::async(std::launch::async, [&] { return call("send_to_claude", {{"text", "one"}}); });
  auto second = std::async(std::launch::async, [&] { return call("send_to_claude", {{"text", "two"}}); });
  ASSERT_TRUE(core::testing::eventually([&] {
    std::lock_guard lock(state_->claude_process->mutex);
    return state_->claude_process->value.size() == 2 && fs::exists(record() / "sleeping");
  }));
  std::vector<pid_t> groups;
  {
    std::lock_guard lock(state_->claude_process->mutex);
    for (const auto& child : state_->claude_process->value) groups.push_back(child->pid());
  }

  auto answer = call("interrupt_claude");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, nullptr);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(first.get(), core::json::OrderedJson(nullptr));
  EXPECT_EQ(second.get(), core::json::OrderedJson(nullptr));
  const auto names = event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "claude-output-complete"), 2);
  EXPECT_TRUE(state_->claude_process->value.empty());
  // The sleeps the stand-ins started went with their groups (once the
  // system has collected the orphans).
  for (pid_t group : groups) EXPECT_TRUE(core::testing::eventually([&] { return ::killpg(group, 0) != 0; }));

  // With nothing running it answers null as well.
  EXPECT_EQ(call("interrupt_claude"), core::json::OrderedJson(nullptr));
}

TEST_F(ClaudeCommandsTest, VoiceChatHistoryIsListedInOrderAndCleared) {
  state_->voice_chat_history->value = {{"user", "hi"}, {"assistant", "hello"}};
  auto listed = call("get_voice_chat_history");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->dump(), R"([{"role":"user","content":"hi"},{"role":"assistant","content":"hello"}])");
  EXPECT_EQ(call("clear_voice_chat_history"), core::json::OrderedJson(nullptr));
  EXPECT_EQ(call("get_voice_chat_history")->dump(), "[]");
}

// The real command-line tool, offline: its API host is the stand-in.
TEST_F(ClaudeRunnerTest, RealClaudeToolPrintsThePeersReply) {
  const fs::path cli = fs::path(BELMORIX_FAKES_DIR).parent_path() / "claude-code" / "node_modules" / ".bin" / "claude";
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install-deps.sh";
  fakes::MessagesPeer peer;
  peer.set_reply({.pieces = {fakes::messages_stream({"Hello from ", "the peer"})}, .pause_ms = 0});
  core::testing::IsolatedEnv isolated;
  fs::create_directories(isolated.home());
  ScopedEnvVar base("ANTHROPIC_BASE_URL", peer.base_url());
  ScopedEnvVar key("ANTHROPIC_API_KEY", "sk-ant-test");
  ScopedEnvVar local_only("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
  // As root the tool refuses --dangerously-skip-permissions outside a sandbox.
  ScopedEnvVar sandbox("IS_SANDBOX", ::geteuid() == 0 ? std::optional<std::string>("1") : std::nullopt);

  ASSERT_TRUE(claude::run_claude("say hello", isolated.home().string(), *state_, {cli.string()}));
  auto got = chunks();
  EXPECT_NE(std::find(got.begin(), got.end(), "Hello from the peer"), got.end()) << ::testing::PrintToString(got);
  EXPECT_EQ(event_names().back(), "claude-output-complete");
  auto requests = peer.requests();
  auto asked = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.target.starts_with("/v1/messages"); });
  ASSERT_NE(asked, requests.end());
  EXPECT_EQ(asked->header("x-api-key"), "sk-ant-test");
  EXPECT_NE(asked->body.find("say hello"), std::string::npos);
}

}  // namespace
}  // namespace murmelle
