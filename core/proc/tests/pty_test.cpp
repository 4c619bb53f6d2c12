#include "core/proc/pty.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "core/testing/eventually.hpp"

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
  std::string seen = read_until(*pty, "typed42\r\n");
  EXPECT_NE(seen.find("echo typed$((6*7))"), std::string::npos) << seen;  // the terminal's echo
  EXPECT_NE(seen.find("typed42\r\n"), std::string::npos) << seen;         // what bash printed

  ASSERT_TRUE(pty->resize({.rows = 50, .cols = 132}));
  ASSERT_TRUE(pty->write("stty size\n"));
  seen = read_until(*pty, "50 132");
  EXPECT_NE(seen.find("50 132"), std::string::npos) << seen;

  ASSERT_TRUE(pty->write("exit 4\n"));
  auto status = pty->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 4);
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

TEST(Pty, EndOfInputEndsTheShellWhichTheReaperCollects) {
  auto pty = interactive_bash();
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  const pid_t pid = pty->pid();
  auto reader = pty->reading_side();
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  read_until(*pty, "$ ");  // at its prompt
  ASSERT_TRUE(pty->end_input());
  pty->leave_child_running();
  pty = fail("released");  // this side's master is gone too

  // The reading side still sees everything up to the terminal's end.
  const auto deadline = Clock::now() + 15s;
  while (Clock::now() < deadline && read_terminal(reader->get(), 100ms, 4096).has_value()) {
  }
  ASSERT_LT(Clock::now(), deadline) << "the shell did not end on end of file";
  // Reaped by the shared reaper, not by us: no zombie is left.
  int raw = 0;
  bool gone = false;
  while (Clock::now() < deadline && !gone) {
    gone = ::waitpid(pid, &raw, WNOHANG) < 0 && errno == ECHILD;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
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
