// Real bash login shells on pseudo-terminals, driven through the panes'
// commands as the interface calls them.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "canvas/pty/pane_commands.hpp"
#include "canvas/pty/panes.hpp"
#include "canvas/terminal_audit/audit_buffers.hpp"
#include "core/base/base64.hpp"
#include "core/base/paths.hpp"
#include "core/proc/session.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::pty {
namespace {

using core::json::Json;
using core::testing::eventually;

// Every process whose parent is this one, zombies included.
std::vector<pid_t> children_of_this_process() {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold anything but ends at the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
      found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

std::size_t entries_in(const char* dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

Json typed(std::string_view text) {
  Json data = Json::array();
  for (unsigned char c : text) data.push_back(c);
  return data;
}

class Panes : public ::testing::Test {
 protected:
  Panes() {
    // The canvas itself may run under an agent; its panes never say so.
    ::setenv("CLAUDECODE", "1", 1);
    // A prompt that its own text cannot be mistaken for.
    std::ofstream(env_.home() / ".bash_profile") << "PS1='[$((6*7))] '\n";
    state_ = std::make_shared<AppState>(AppState{
        std::make_shared<PaneTable>(), audit_.state.sender, "/bin/bash", events_,
        [this](const std::string& id, std::string_view type, const Json& payload) {
          std::lock_guard lock(mutex_);
          sessions_.push_back(type == "tui.session_started" ? "started " + id : "ended " + id);
          EXPECT_EQ(payload, Json::object());
        },
        {.grace = std::chrono::seconds(2), .kill_after = std::chrono::milliseconds(500), .sleeper = sleeper_}});
    EXPECT_TRUE(register_pane_commands(registry_, state_));
  }
  ~Panes() override {
    for (const auto& id : created_) close_pty(id, *state_);
    ::unsetenv("CLAUDECODE");
  }

  core::shell::CommandResult call(const std::string& name, Json args) {
    return registry_.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  void create(const std::string& id, int rows = 24, int cols = 80) {
    created_.push_back(id);
    auto made = call("create_pane", {{"id", id}, {"rows", rows}, {"cols", cols}});
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, Json());
  }
  void type(const std::string& id, std::string_view text) {
    auto written = call("write_pane", {{"id", id}, {"data", typed(text)}});
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, Json());
  }
  // What the pane's output events carried so far, decoded and joined.
  std::string output(const std::string& id) const {
    std::string joined;
    for (const auto& e : events_->emitted())
      if (e.event == std::string(kOutputEventPrefix) + id) joined += core::base64::decode(e.payload.get<std::string>()).value();
    return joined;
  }
  bool shows(const std::string& id, const std::string& text) const {
    return eventually([&] { return output(id).find(text) != std::string::npos; });
  }
  pid_t shell_of(const std::string& id) const { return state_->panes->find(id)->terminal->pid(); }
  int exits(const std::string& id) const {
    int n = 0;
    for (const auto& e : events_->emitted()) n += e.event == kExitedEvent && e.payload == id;
    return n;
  }
  std::string ring(const std::string& id) {
    auto buffer = call("get_pane_buffer", {{"id", id}});
    EXPECT_TRUE(buffer.has_value());
    return core::base64::decode(buffer.value_or(Json("")).get<std::string>()).value();
  }
  std::vector<std::string> sessions() {
    std::lock_guard lock(mutex_);
    return sessions_;
  }
  core::proc::InputEcho echo_of(const std::string& id) const { return state_->panes->find(id)->terminal->input_echo(); }
  std::vector<terminal_audit::Chunk> audited_input() {
    std::vector<terminal_audit::Chunk> input;
    while (auto popped = audit_.receiver->try_pop().item)
      if (popped->direction == terminal_audit::kInput) input.push_back(std::move(*popped));
    return input;
  }

  core::testing::IsolatedEnv env_;
  // Every grace passes at once, so whatever outlasts the end of input is hung up at once.
  std::shared_ptr<core::testing::StepSleeper> sleeper_ =
      std::make_shared<core::testing::StepSleeper>(std::numeric_limits<std::size_t>::max());
  terminal_audit::AuditState::Made audit_ = terminal_audit::AuditState::make();
  std::shared_ptr<core::shell::RecordingEmitter> events_ = std::make_shared<core::shell::RecordingEmitter>();
  std::shared_ptr<AppState> state_;
  core::shell::CommandRegistry registry_;
  std::vector<std::string> created_;
  std::mutex mutex_;
  std::vector<std::string> sessions_;
};

TEST_F(Panes, TypedCommandComesBackAsOutputEventsAndInTheRing) {
  EXPECT_EQ(ring("p"), "");  // nothing printed yet, no such pane yet
  create("p");
  type("p", "echo hi\r");
  // The line as echoed, then what bash printed (after it leaves bracketed
  // paste mode, if the terminal is one to use it).
  const std::regex echoed_then_printed(R"(echo hi\r\n(\x1b\[\?2004l)?\r?hi\r\n)");
  ASSERT_TRUE(eventually([&] { return std::regex_search(output("p"), echoed_then_printed); })) << output("p");
  const std::string replay = ring("p");
  EXPECT_TRUE(std::regex_search(replay, echoed_then_printed)) << replay;
  EXPECT_EQ(sessions(), std::vector<std::string>{"started p"});
  EXPECT_EQ(call("get_shell", Json::object()).value_or("?"), "/bin/bash");
}

TEST_F(Panes, RingReplaysExactlyTheLast65536Bytes) {
  // 70 000 bytes without a line break, so the terminal passes them unchanged.
  std::string printed(70'000, ' ');
  for (std::size_t i = 0; i < printed.size(); ++i) printed[i] = static_cast<char>('a' + i * 7 % 26);
  const auto file = env_.root() / "printed";
  std::ofstream(file) << printed;
  create("p");
  type("p", "cat " + file.string() + "; exit\r");
  ASSERT_TRUE(eventually([&] { return exits("p") == 1; })) << output("p");
  // The entry stays after the shell ended, and the output is complete.
  const std::string all = output("p");
  const std::string replay = ring("p");
  ASSERT_EQ(replay.size(), Ring::kCapacity);
  EXPECT_TRUE(replay == all.substr(all.size() - Ring::kCapacity));
  EXPECT_NE(replay.find(printed.substr(printed.size() - 60'000)), std::string::npos);
}

// A program that prints fast reaches the page in events far larger than
// what the terminal hands over per read (4 KiB), every byte in order.
TEST_F(Panes, ABurstLeavesInFewEventsEveryByteInOrder) {
  std::string text;
  for (int line = 0; text.size() < (1u << 20); ++line) {
    char numbered[80];
    std::snprintf(numbered, sizeof numbered, "%07d the quick brown fox jumps over the lazy dog %07d\n", line, line);
    text += numbered;
  }
  const auto file = env_.root() / "burst";
  std::ofstream(file) << text;
  create("p");
  ASSERT_TRUE(shows("p", "[42] "));
  const std::size_t before = events_->emitted().size();
  type("p", "cat " + file.string() + "; echo done$((6*7))\r");
  ASSERT_TRUE(shows("p", "done42"));
  std::string shown;
  for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_NE(output("p").find(shown), std::string::npos);
  EXPECT_LT(events_->emitted().size() - before, text.size() / 8192);
}

TEST_F(Panes, ResizedPaneReportsItsNewSize) {
  create("p", 24, 80);
  EXPECT_EQ(call("resize_pane", {{"id", "p"}, {"rows", 40}, {"cols", 120}}).value_or("?"), Json());
  type("p", "stty size\r");
  EXPECT_TRUE(shows("p", "40 120\r\n")) << output("p");
}

// The shell's line editor sets the size it read as it takes up a new line,
// undoing a resize that came in between: the pane's reader gives the pane's
// size again after the output that follows. A program does the same here.
TEST_F(Panes, SizeUndoneInThePaneIsGivenAgain) {
  create("p", 24, 80);
  EXPECT_EQ(call("resize_pane", {{"id", "p"}, {"rows", 40}, {"cols", 120}}).value_or("?"), Json());
  type("p", "stty rows 24 cols 80; echo undone$((6*7))\r");
  ASSERT_TRUE(shows("p", "undone42")) << output("p");
  type("p", "stty size\r");
  EXPECT_TRUE(shows("p", "40 120\r\n")) << output("p");
}

TEST_F(Panes, ShellGetsTheTerminalsEnvironmentAndStartsAtHome) {
  create("p");
  type("p", "printf '<%s|%s|%s|%s>' \"$TERM\" \"$COLORTERM\" \"${CLAUDECODE-none}\" \"$PWD\"\r");
  EXPECT_TRUE(shows("p", "<xterm-256color|truecolor|none|" + env_.home().string() + ">")) << output("p");
}

TEST_F(Panes, UnknownIdsAndBadArguments) {
  struct Case {
    const char* command;
    Json args;
    core::shell::CommandResult expected;
  };
  const std::vector<Case> cases = {
      {"write_pane", {{"id", "ghost"}, {"data", typed("ls\r")}}, std::unexpected("no such pane")},
      {"resize_pane", {{"id", "ghost"}, {"rows", 10}, {"cols", 10}}, Json()},
      {"close_pane", {{"id", "ghost"}}, Json()},
      {"get_pane_buffer", {{"id", "ghost"}}, Json("")},
      {"create_pane", {{"id", "big"}, {"rows", 70000}, {"cols", 80}},
       std::unexpected("invalid args `rows` for command `create_pane`: invalid value: integer `70000`, expected u16")},
      {"write_pane", {{"id", "ghost"}, {"data", Json::array({300})}},
       std::unexpected("invalid args `data` for command `write_pane`: invalid value: integer `300`, expected u8")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
  // The write was still audited as typed into that id, and the close still
  // reported; the refused create made nothing.
  auto input = audited_input();
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].session, "ghost");
  EXPECT_EQ(input[0].data, "ls\r");
  EXPECT_EQ(sessions(), std::vector<std::string>{"ended ghost"});
  EXPECT_EQ(ring("big"), "");
}

TEST_F(Panes, CloseEndsTheShellAndLeavesNoProcessBehind) {
  create("p");
  type("p", "echo up$((1+1))\r");
  ASSERT_TRUE(shows("p", "up2"));
  const pid_t shell = shell_of("p");
  EXPECT_EQ(call("close_pane", {{"id", "p"}}).value_or("?"), Json());
  EXPECT_TRUE(eventually([&] { return exits("p") == 1; })) << output("p");
  EXPECT_TRUE(eventually([] { return children_of_this_process().empty(); }));
  EXPECT_TRUE(core::proc::session_members(shell).empty());
  ASSERT_FALSE(sleeper_->waits().empty());
  EXPECT_EQ(sleeper_->waits().front(), std::chrono::seconds(2));
  EXPECT_EQ(call("write_pane", {{"id", "p"}, {"data", typed("x")}}), core::shell::CommandResult(std::unexpected("no such pane")));
  EXPECT_EQ(sessions(), (std::vector<std::string>{"started p", "ended p"}));
}

// Closed while a program runs in it, a pane ends with its whole session:
// the program, and every job of the shell, whatever ignores the end of
// input or the hang-up.
TEST_F(Panes, ClosedWhileAProgramRunsTheSessionEnds) {
  struct Case {
    const char* name;
    const char* typed;
    const char* running;  // a program that shows up in the session, or
    const char* shown;    // a text the pane prints once it is ready
  };
  const std::vector<Case> cases = {
      {"sleep", "sleep 1000\r", "sleep", nullptr},
      {"a REPL", "/usr/bin/python3 -q\r", nullptr, ">>> "},
      {"cat reading the terminal", "cat\r", "cat", nullptr},
      {"bash that ignores end of file", "set -o ignoreeof; echo ig$((1+1))\r", nullptr, "ig2"},
      {"a raw-mode program",
       "/usr/bin/python3 -c 'import sys, tty; tty.setraw(0); print(\"R%dW\" % 4, flush=True); "
       "list(iter(lambda: sys.stdin.read(1), None))'\r",
       nullptr, "R4W"},
      {"a program that ignores hang-ups", "trap \"\" HUP; sleep 1000\r", "sleep", nullptr},
      {"a job in the background", "sleep 1000 & echo bg$((1+1))\r", "sleep", "bg2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.name;
    create(id);
    ASSERT_TRUE(shows(id, "[42] "));
    const pid_t shell = shell_of(id);
    type(id, c.typed);
    if (c.running) {
      ASSERT_TRUE(eventually([&] { return core::testing::session_programs(shell).contains(c.running); }));
    }
    if (c.shown) {
      ASSERT_TRUE(shows(id, c.shown)) << output(id);
    }
    EXPECT_EQ(call("close_pane", {{"id", id}}).value_or("?"), Json());
    EXPECT_TRUE(eventually([&] { return exits(id) == 1 && core::proc::session_members(shell).empty(); }))
        << output(id);
  }
  EXPECT_TRUE(eventually([] { return children_of_this_process().empty(); }));
  for (const auto& c : cases) EXPECT_EQ(exits(c.name), 1) << c.name;
}

// A program that started a session of its own is no part of the pane's,
// and may keep the terminal open; the pane's end does not wait for it.
TEST_F(Panes, APaneEndsWhileAProgramOfAnotherSessionHoldsItsTerminal) {
  create("p");
  ASSERT_TRUE(shows("p", "[42] "));
  const auto pid_file = env_.home() / "outsider";
  type("p", "setsid sh -c 'echo $$ > " + pid_file.string() + "; exec sleep 1000'\r");
  pid_t outsider = 0;
  ASSERT_TRUE(eventually([&] { return std::ifstream(pid_file) >> outsider && outsider > 0; }));
  ASSERT_TRUE(eventually([&] { return core::testing::session_programs(outsider).contains("sleep"); }));
  EXPECT_EQ(call("close_pane", {{"id", "p"}}).value_or("?"), Json());
  EXPECT_TRUE(eventually([&] { return exits("p") == 1; })) << output("p");
  EXPECT_TRUE(eventually([] { return children_of_this_process().empty(); }));
  EXPECT_TRUE(core::testing::process_alive(outsider));
  ::kill(outsider, SIGKILL);
}

// Opened and closed at once, before the shell is even reading: no process,
// descriptor or thread is left, and each pane is announced as exited once.
TEST_F(Panes, ManyPanesOpenedAndClosedLeaveNothingBehind) {
  create("warm-up");  // whatever is made once per process, made now
  close_pty("warm-up", *state_);
  ASSERT_TRUE(eventually([&] { return exits("warm-up") == 1 && children_of_this_process().empty(); }));
  const std::size_t descriptors = entries_in("/proc/self/fd");
  const std::size_t threads = entries_in("/proc/self/task");
  constexpr int kPanes = 150;
  for (int i = 0; i < kPanes; ++i) {
    const std::string id = "p" + std::to_string(i);
    create(id);
    EXPECT_EQ(call("close_pane", {{"id", id}}).value_or("?"), Json());
  }
  EXPECT_TRUE(eventually([] { return children_of_this_process().empty(); }));
  EXPECT_TRUE(eventually([&] {
    return entries_in("/proc/self/fd") <= descriptors && entries_in("/proc/self/task") <= threads;
  })) << entries_in("/proc/self/fd") << " descriptors for " << descriptors << ", " << entries_in("/proc/self/task")
      << " threads for " << threads;
  for (int i = 0; i < kPanes; ++i) EXPECT_EQ(exits("p" + std::to_string(i)), 1) << i;
}

TEST_F(Panes, CreatingAnIdTwiceReplacesThePane) {
  create("p");
  type("p", "echo one$((1+1))\r");
  ASSERT_TRUE(shows("p", "one2"));
  create("p");
  // The first shell was told its input ended; the second runs on.
  ASSERT_TRUE(eventually([&] { return exits("p") == 1; })) << output("p");
  type("p", "echo two$((1+2))\r");
  EXPECT_TRUE(shows("p", "two3")) << output("p");
  EXPECT_EQ(exits("p"), 1);
  EXPECT_EQ(sessions(), (std::vector<std::string>{"started p", "started p"}));
}

TEST_F(Panes, InputIsAuditedWithHowTheTerminalShowsIt) {
  create("p");
  // At the prompt the line editor has the terminal's echo off as well, and
  // echoes what is typed itself.
  ASSERT_TRUE(shows("p", "[42] "));
  type("p", "read -s -p \"R$((4+4))\" v; echo \"len=${#v}\"\r");
  ASSERT_TRUE(shows("p", "R8"));
  ASSERT_TRUE(eventually([&] { return echo_of("p") == core::proc::InputEcho::hidden_lines; }));
  type("p", "hunter2\r");
  ASSERT_TRUE(shows("p", "len=7")) << output("p");
  auto input = audited_input();
  ASSERT_EQ(input.size(), 2u);
  EXPECT_EQ(input[0].echo, core::proc::InputEcho::by_program);
  EXPECT_EQ(input[1].data, "hunter2\r");
  EXPECT_EQ(input[1].echo, core::proc::InputEcho::hidden_lines);
  EXPECT_EQ(output("p").find("hunter2"), std::string::npos);
}

// Ways a secret typed into a pane could reach the audit channel, each run
// in a real login shell on its pane and the audit's events found as the
// flusher finds them.
struct Step {
  std::string typed;
  std::string then_shows;  // waited for in the pane's output
  std::optional<core::proc::InputEcho> then_echo = std::nullopt;  // waited for too
};

struct Attack {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> never_posted;
  std::vector<std::string> posted;
};

void PrintTo(const Attack& a, std::ostream* os) { *os << a.name; }

class SecretsTypedIntoAPane : public Panes, public ::testing::WithParamInterface<Attack> {
 protected:
  // What the flusher would post for all that was audited so far, once the
  // quiet time passed. The audit's chunks travel apart from the pane's
  // output events: what the pane shows may not have reached the audit yet.
  std::string posted() {
    while (auto popped = audit_.receiver->try_pop().item) terminal_audit::process_chunk_sync(*popped, received_);
    terminal_audit::AuditBuffers buffers = received_;
    terminal_audit::settle_input(buffers);
    Json all = Json::array();
    for (const auto& e : buffers.pending) all.push_back({{"event_type", e.event_type}, {"payload", e.payload}});
    for (const auto& [session, text] : buffers.output) all.push_back({{"output", text}});
    return all.dump();
  }

 private:
  terminal_audit::AuditBuffers received_;
};

// A prompt in raw mode that reads the secret key by key and shows nothing,
// as the password prompts of Node.js tools do.
constexpr const char* kRawPrompt = R"(import os, sys, termios, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"Secret: ")
typed = b""
while not typed.endswith(b"\r"):
    typed += os.read(0, 1)
termios.tcsetattr(0, termios.TCSADRAIN, saved)
print("\ngot", len(typed) - 1)
)";

const std::vector<std::string> kKeyBody = {
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW",
    "QyNTUxOQAAACDnQ8Qm1y2hkCkq0mCw2E2b9HjmDXa3vBz4nKqS5iV1YwAAAJgx4lVrMeJV",
    "awAAAAtzc2gtZWQyNTUxOQAAACDnQ8Qm1y2hkCkq0mCw2E2b9HjmDXa3vBz4nKqS5iV1Yw",
};

std::string pasted_key() {
  std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\r";
  for (const auto& line : kKeyBody) key += line + "\r";
  return key + "-----END OPENSSH PRIVATE KEY-----\r";
}

TEST_P(SecretsTypedIntoAPane, LeaveNothingSecretInTheAudit) {
  std::ofstream(env_.home() / "raw_prompt.py") << kRawPrompt;
  create("p");
  ASSERT_TRUE(shows("p", "[42] "));
  for (const auto& step : GetParam().steps) {
    type("p", step.typed);
    ASSERT_TRUE(shows("p", step.then_shows)) << output("p");
    if (step.then_echo) {
      ASSERT_TRUE(eventually([&] { return echo_of("p") == *step.then_echo; }));
    }
  }
  std::string all = posted();
  for (const auto& audited : GetParam().posted)
    EXPECT_TRUE(eventually([&] { return (all = posted()).find(audited) != std::string::npos; })) << audited << all;
  for (const auto& secret : GetParam().never_posted) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(
    Audit, SecretsTypedIntoAPane,
    ::testing::Values(
        Attack{"RawModePromptWithoutEcho",
               {{"python3 ~/raw_prompt.py\r", "Secret: "}, {"hunter2\r", "got 7"}},
               {"hunter2"},
               {R"("command":"python3 ~/raw_prompt.py")", R"("command":"[hidden input]")"}},
        Attack{"ReadSilentWithTheSecretInTheSameWrite",
               // The secret's CR is typed while the line editor has the
               // terminal, so only the next one ends the line read reads.
               {{"read -s v; echo len=${#v}\rhunter2\r", "read -s v"}, {"\r", "len=8"}},
               {"hunter2"},
               {R"("command":"read -s v; echo len=${#v}")"}},
        Attack{"PrivateKeyPastedIntoCat",
               {{"cat > ~/id; echo wrote$((2+2))\r", "cat > ~/id", core::proc::InputEcho::terminal},
                {pasted_key() + "\x04", "wrote4"}},
               kKeyBody,
               {R"("command":"[private key]")", "wrote4"}},
        Attack{"StrayBeginLineThenMoreThanTheBound",
               {{"b=BEGIN; echo \"-----$b RSA PRIVATE KEY-----\"; seq 20000; echo after$((40+2))\r", "after42"}},
               {},
               {R"("pattern_matched":"BEGIN RSA")", "after42"}}),
    [](const auto& info) { return info.param.name; });

TEST(ShellAtStartup, IsShellElseTheAccountsLoginShell) {
  const char* saved = std::getenv("SHELL");
  const std::string kept = saved ? saved : "";
  ::setenv("SHELL", "/usr/bin/fish", 1);
  EXPECT_EQ(shell_at_startup(), "/usr/bin/fish");
  ::setenv("SHELL", "", 1);  // taken as it is: every pane then fails to start
  EXPECT_EQ(shell_at_startup(), "");
  ::unsetenv("SHELL");
  EXPECT_EQ(shell_at_startup(), core::paths::account().login_shell.empty() ? "/bin/sh" : core::paths::account().login_shell);
  if (saved) ::setenv("SHELL", kept.c_str(), 1);
}

TEST_F(Panes, AShellThatCannotStartMakesNoPane) {
  state_->shell = "";
  EXPECT_EQ(call("create_pane", {{"id", "p"}, {"rows", 24}, {"cols", 80}}),
            core::shell::CommandResult(std::unexpected("cannot start a process: no program given")));
  EXPECT_EQ(ring("p"), "");
  EXPECT_TRUE(sessions().empty());
}

}  // namespace
}  // namespace tessaly::pty
