#include "core/proc/pty.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/proc/session.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/step_sleeper.hpp"

namespace core::proc {
namespace {

using namespace std::chrono_literals;

// Everything the terminal shows until `wanted` appears, or all of it when
// it never does.
std::string read_until(Pty& pty, const std::string& wanted, std::chrono::milliseconds within = 15s) {
  std::string seen;
  const auto deadline = Clock::now() + within;
  while (seen.find(wanted) == std::string::npos && Clock::now() < deadline) {
    auto more = pty.read(100ms);
    if (!more) break;
    seen += *more;
  }
  return seen;
}

// The shell the cases type into, with a prompt that cannot be
// mistaken for output.
Result<Pty> interactive_bash(Options options = {}) {
  options.argv = {"bash", "--norc", "--noprofile", "-i"};
  options.env_add.push_back({"PS1", "$ "});
  options.env_add.push_back({"TERM", "dumb"});
  return Pty::start(options, {});
}

TEST(Pty, SizeIsTheOneGiven) {
  auto pty = Pty::start({.argv = {"bash", "-c", "stty size"}}, {.rows = 37, .cols = 101});
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  EXPECT_NE(read_until(*pty, "37 101").find("37 101"), std::string::npos);
  auto status = pty->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(Pty, InteractiveShellEchoesWhatIsTypedAndFollowsResizes) {
  auto pty = interactive_bash();
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  ASSERT_TRUE(pty->write("echo typed$((6*7))\n"));
  // Up to the next prompt: the line editor has taken the terminal over for
  // the next line by then, and a size set in the midst of that would be
  // undone until the next output is read (see the case below).
  std::string seen = read_until(*pty, "typed42\r\n$ ");
  EXPECT_NE(seen.find("echo typed$((6*7))"), std::string::npos) << seen;  // the terminal's echo
  EXPECT_NE(seen.find("typed42\r\n$ "), std::string::npos) << seen;       // what bash printed

  ASSERT_TRUE(pty->resize({.rows = 50, .cols = 132}));
  ASSERT_TRUE(pty->write("stty size\n"));
  seen = read_until(*pty, "50 132");
  EXPECT_NE(seen.find("50 132"), std::string::npos) << seen;

  ASSERT_TRUE(pty->write("exit 4\n"));
  auto status = pty->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 4);
}

// A program that writes back the size it read before a resize (as a line
// editor does when it takes up a new line) has the size given set again
// once its next output is read; a size it chose itself stays.
TEST(Pty, SizeUndoneByTheProgramIsGivenAgainAfterItsOutput) {
  struct Case {
    const char* set_by_program;
    const char* seen_next;
  };
  const std::vector<Case> cases = {
      {"rows 24 cols 80", "50 132"},  // the size the resize replaced
      {"rows 30 cols 90", "30 90"},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("read go; stty ") + c.set_by_program + "; echo set$((1)); read go; stty size";
    auto pty = Pty::start({.argv = {"bash", "-c", script}}, {.rows = 24, .cols = 80});
    ASSERT_TRUE(pty.has_value()) << pty.error().message();
    ASSERT_TRUE(pty->resize({.rows = 50, .cols = 132}));
    ASSERT_TRUE(pty->write("go\n"));
    std::string seen = read_until(*pty, "set1");
    ASSERT_NE(seen.find("set1"), std::string::npos) << seen;
    ASSERT_TRUE(pty->write("go\n"));
    seen = read_until(*pty, c.seen_next);
    EXPECT_NE(seen.find(c.seen_next), std::string::npos) << c.set_by_program << ": " << seen;
  }
}

TEST(Pty, KillByGroupAndMissingProgram) {
  auto pty = Pty::start({.argv = {"sleep", "100"}}, {});
  ASSERT_TRUE(pty.has_value());
  ASSERT_TRUE(pty->signal(SIGKILL));
  auto status = pty->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);

  auto missing = Pty::start({.argv = {"no-such-program-belmorix"}}, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "cannot start no-such-program-belmorix: No such file or directory");
}


TEST(Pty, InputEchoFollowsTheProgramReadingTheTerminal) {
  auto pty = interactive_bash();
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  read_until(*pty, "$ ");
  // At the prompt the line editor has echo off too, and echoes itself.
  EXPECT_EQ(pty->input_echo(), InputEcho::by_program);
  ASSERT_TRUE(pty->write("read -s -p \"R$((4+4))\" v; echo \"got ${#v}\"\n"));
  read_until(*pty, "R8");
  EXPECT_TRUE(core::testing::eventually([&] { return pty->input_echo() == InputEcho::hidden_lines; }));
  ASSERT_TRUE(pty->write("secret\n"));
  EXPECT_NE(read_until(*pty, "got 6").find("got 6"), std::string::npos);
  ASSERT_TRUE(pty->write("cat\n"));
  EXPECT_TRUE(core::testing::eventually([&] { return pty->input_echo() == InputEcho::terminal; }));
}

// A job in the background (a process group of its own under job control)
// and one in the foreground that ignores the hang-up: neither ends with the
// input, both end with the session, and the shell is reaped.
TEST(Pty, EndingTheSessionEndsEveryJobOfIt) {
  auto pty = interactive_bash();
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  const pid_t shell = pty->pid();
  read_until(*pty, "$ ");
  ASSERT_TRUE(pty->write("sleep 1001 & (trap '' HUP; exec sleep 1002)\n"));
  ASSERT_TRUE(core::testing::eventually([&] { return core::testing::session_programs(shell).count("sleep") == 2; }))
      << read_until(*pty, "never shown", 100ms);

  auto sleeper = std::make_shared<core::testing::StepSleeper>(2);
  std::move(*pty).end_session({}, {.grace = 2s, .kill_after = 500ms, .sleeper = sleeper});
  EXPECT_EQ(sleeper->waits(), (std::vector<std::chrono::milliseconds>{2s, 500ms}));
  EXPECT_TRUE(core::testing::eventually([&] { return session_members(shell).empty(); }));
  errno = 0;
  EXPECT_EQ(::waitpid(shell, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The grace ends as soon as the output has: a shell that ends on its own
// is neither hung up nor waited for any longer.
TEST(Pty, EndingTheSessionWaitsNoLongerThanTheOutput) {
  auto pty = Pty::start({.argv = {"true"}}, {});
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  ASSERT_TRUE(core::testing::dies(pty->pid()));
  std::stop_source ended;
  ended.request_stop();
  auto sleeper = std::make_shared<core::testing::StepSleeper>(0);  // a wait would last for ever
  std::move(*pty).end_session(ended.get_token(), {.grace = 2s, .kill_after = 500ms, .sleeper = sleeper});
  EXPECT_EQ(sleeper->waits().size(), 1u);
}

TEST(Pty, ChosenVariablesAreTakenOutOfTheEnvironment) {
  ASSERT_EQ(::setenv("BELMORIX_PTY_DROPPED", "1", 1), 0);
  auto pty = Pty::start({.argv = {"bash", "-c", "echo [${BELMORIX_PTY_DROPPED-none}:$ADDED]"},
                         .env_add = {{"ADDED", "yes"}},
                         .env_remove = {"BELMORIX_PTY_DROPPED"}},
                        {});
  ::unsetenv("BELMORIX_PTY_DROPPED");
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  const auto seen = read_until(*pty, "]");
  EXPECT_NE(seen.find("[none:yes]"), std::string::npos) << seen;
}

}  // namespace
}  // namespace core::proc
