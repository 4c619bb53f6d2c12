/*
 * Checks the two ways to run a child: run(), which sees it through to its end and returns the
 * status with the captured output, and Process, which gives a live child to write to, read from,
 * signal and wait for. Most scripts report through their output, and a background process is found
 * by the pid that the shell echoes or writes to a file. A pid that still exists may be a zombie,
 * so the cases tell a process that has died from one that has been reaped. Limits meant to expire
 * are fractions of a second, those that only guard against a hang are seconds long.
 */
#include "core/proc/process.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/process_state.hpp"
#include "core/testing/temp_env.hpp"

namespace core::proc {
namespace {

using namespace std::chrono_literals;

// A failed start is recorded as a test failure and gives an empty Completed, so the caller's own
// checks can still run.
Completed must_run(const Options& options) {
  auto done = run(options);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message());
  return done ? *done : Completed{};
}

// Signal 0 delivers nothing and only looks the pid up. A zombie still counts as existing, and so
// does a process we may not signal (EPERM); only ESRCH means that the pid is gone.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

using core::testing::dies;
using core::testing::process_alive;

TEST(Run, ExitStatusAsAValue) {
  // Code and signal exclude each other: a child ended by a signal has code -1, one that exited has
  // signal 0. So `code == 0` alone decides what success() must say.
  struct Case {
    const char* script;
    int code;
    int signal;
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 1", 1, 0},
      {"exit 3", 3, 0},
      {"exit 255", 255, 0},
      {"kill -TERM $$", -1, SIGTERM},
      {"kill -KILL $$", -1, SIGKILL},
      {"kill -SEGV $$", -1, SIGSEGV},
  };
  for (const auto& c : cases) {
    auto done = must_run({.argv = {"bash", "-c", c.script}});
    EXPECT_EQ(done.status.code, c.code) << c.script;
    EXPECT_EQ(done.status.signal, c.signal) << c.script;
    EXPECT_EQ(done.status.success(), c.code == 0) << c.script;
    EXPECT_FALSE(done.status.timed_out) << c.script;
  }
}

TEST(Run, MissingProgramIsAnErrorNotAHang) {
  // The first name is searched for on PATH, the second has a '/' and is taken as it is; both must
  // give the same message.
  for (const char* program : {"no-such-program-belmorix", "/nonexistent/dir/prog"}) {
    auto done = run({.argv = {program, "x"}, .time_limit = 5s});
    ASSERT_FALSE(done.has_value()) << program;
    EXPECT_EQ(done.error().message(), std::string("cannot start ") + program + ": No such file or directory");
  }
  auto empty = run({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "cannot start a process: no program given");
  // The directory is checked before the launch, so the message names it; an error from the launch
  // itself would name only the program.
  auto bad_dir = run({.argv = {"true"}, .working_dir = "/nonexistent/dir"});
  ASSERT_FALSE(bad_dir.has_value());
  EXPECT_EQ(bad_dir.error().message(), "cannot start true: working directory /nonexistent/dir is not a directory");
}

// The limit reaches a grandchild in the background too: the whole group is
// killed, not only the child that was started.
TEST(Run, TimeLimitKillsTheWholeGroup) {
  core::testing::TempDir dir;
  const auto pid_file = dir.path() / "grandchild";
  const auto begin = Clock::now();
  // bash -c takes the first argument after the script as $0, which passes the file's path without
  // quoting it into the script.
  auto done = must_run({.argv = {"bash", "-c", "sleep 100 & echo $! > \"$0\"; sleep 100", pid_file.string()},
                        .time_limit = 300ms,
                        .grace = 100ms});
  // Far above the 300 ms limit plus 100 ms grace, far below the 100 s that the sleeps would take.
  EXPECT_LT(Clock::now() - begin, 20s);
  EXPECT_TRUE(done.status.timed_out);
  // The shell does not ignore SIGTERM, so it ends within the grace and SIGKILL is not what the
  // status shows.
  EXPECT_EQ(done.status.signal, SIGTERM);
  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(dies(grandchild));
}

TEST(Run, GraceEndsInSigkillForAChildThatIgnoresSigterm) {
  // An ignored signal stays ignored across exec, so each sleep in the loop is as deaf to SIGTERM
  // as the shell. The loop ends only with the SIGKILL that follows the grace, about 400 ms after
  // the start.
  auto done = must_run({.argv = {"bash", "-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"},
                        .time_limit = 300ms,
                        .grace = 100ms});
  EXPECT_TRUE(done.status.timed_out);
  EXPECT_EQ(done.status.signal, SIGKILL);
  EXPECT_EQ(done.out, "ready\n");
  EXPECT_EQ(done.status.describe(), "killed by signal 9 (Killed) after its time limit");
}

// Both pipes fill far past their buffers while the input is still being
// written: only reading and writing together finishes.
TEST(Run, LargeInputAndOutputOnBothStreamsAtOnce) {
  // 8 << 20 is 8388608, the count that the scripts pass to head.
  constexpr size_t kSize = 8 << 20;
  // The first pipeline runs in the background so that both streams fill at the same time; `wait`
  // keeps the shell from exiting before it is done.
  auto both = must_run({.argv = {"bash", "-c", "head -c 8388608 /dev/zero | tr '\\0' o & head -c 8388608 /dev/zero | tr '\\0' e >&2; wait"},
                        .time_limit = 60s});
  EXPECT_TRUE(both.status.success()) << both.status.describe();
  EXPECT_EQ(both.out.size(), kSize);
  EXPECT_EQ(both.err.size(), kSize);
  EXPECT_EQ(both.out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(both.err.find_first_not_of('e'), std::string::npos);

  std::string input(kSize, 'i');
  // One odd byte makes a shifted or reordered block show up, which a run of equal bytes would
  // hide.
  input[12345] = 'x';
  // cat stops reading once its output pipe is full, so the rest of the input can be written only
  // while the output is being read.
  auto echoed = must_run({.argv = {"bash", "-c", "cat; cat /dev/null >&2 <&0; head -c 8388608 /dev/zero >&2"},
                          .input = Input::text,
                          .input_text = input,
                          .time_limit = 60s});
  EXPECT_TRUE(echoed.status.success()) << echoed.status.describe();
  EXPECT_EQ(echoed.out, input);
  EXPECT_EQ(echoed.err.size(), kSize);
}

TEST(Run, ChildThatStopsReadingItsInputIsNoError) {
  // 1 << 20 is 1048576 bytes, more than a pipe holds by default, so head exits with most of the
  // input still unwritten.
  auto done = must_run({.argv = {"head", "-c", "3"}, .input = Input::text, .input_text = std::string(1 << 20, 'a')});
  EXPECT_TRUE(done.status.success());
  EXPECT_EQ(done.out, "aaa");
}

TEST(Run, EnvironmentAndWorkingDirectory) {
  core::testing::TempDir dir;
  // The temporary directory may be reached through a symbolic link, while pwd in the child prints
  // the resolved path.
  const std::string where = std::filesystem::canonical(dir.path()).string();
  ::setenv("BELMORIX_PROC_INHERITED", "from parent", 1);
  // `environment` replaces the inherited variables altogether, and env_add is applied on top of
  // either. In the last case with it, A=1 is dropped before A=2 is added, so env prints A once.
  struct Case {
    const char* name;
    Options options;
    std::string out;
  } cases[] = {
      {"inherited", {.argv = {"bash", "-c", "echo \"$BELMORIX_PROC_INHERITED\""}}, "from parent\n"},
      {"added and replaced",
       {.argv = {"bash", "-c", "echo \"$BELMORIX_PROC_INHERITED/$EXTRA\""},
        .env_add = {{"BELMORIX_PROC_INHERITED", "replaced"}, {"EXTRA", "a b;c"}}},
       "replaced/a b;c\n"},
      {"whole", {.argv = {"/usr/bin/env"}, .environment = std::vector<std::string>{"ONLY=this"}}, "ONLY=this\n"},
      {"whole plus added",
       {.argv = {"/usr/bin/env"}, .environment = std::vector<std::string>{"A=1"}, .env_add = {{"A", "2"}}},
       "A=2\n"},
      {"working directory", {.argv = {"pwd"}, .working_dir = where}, where + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(must_run(c.options).out, c.out) << c.name;
  ::unsetenv("BELMORIX_PROC_INHERITED");
}

TEST(Run, OutputsMergedDiscardedAndStreamedByLine) {
  // The last piece has no newline on purpose: it must still arrive, in the captured text and as a
  // line of its own.
  const char* script = "echo one; echo two >&2; echo three; printf tail";
  auto merged = must_run({.argv = {"bash", "-c", script}, .err = Output::merge});
  EXPECT_EQ(merged.out, "one\ntwo\nthree\ntail");
  EXPECT_EQ(merged.err, "");

  auto discarded = must_run({.argv = {"bash", "-c", script}, .err = Output::discard});
  EXPECT_EQ(discarded.out, "one\nthree\ntail");

  std::vector<std::string> out_lines, err_lines;
  auto streamed = must_run({.argv = {"bash", "-c", script},
                            .on_out_line = [&](std::string_view l) { out_lines.emplace_back(l); },
                            .on_err_line = [&](std::string_view l) { err_lines.emplace_back(l); }});
  // The callbacks get their lines without terminators, and streamed output is not collected in
  // `out` as well.
  EXPECT_EQ(out_lines, (std::vector<std::string>{"one", "three", "tail"}));
  EXPECT_EQ(err_lines, (std::vector<std::string>{"two"}));
  EXPECT_EQ(streamed.out, "");
}

TEST(Process, TalksToARunningChild) {
  // The loop ends only at end of input, so exit code 7 shows that close_input() reached the child.
  auto p = Process::start({.argv = {"bash", "-c", "while read -r l; do echo \"got $l\"; done; exit 7"},
                           .input = Input::pipe});
  ASSERT_TRUE(p.has_value()) << p.error().message();
  ASSERT_TRUE(p->write("a\nb\n"));
  EXPECT_EQ(p->read_line(), "got a");
  EXPECT_EQ(p->read_line(), "got b");
  EXPECT_EQ(p->read_line(50ms), std::nullopt);  // nothing more yet
  EXPECT_EQ(p->wait(50ms), std::nullopt);       // still running
  p->close_input();
  // Here nullopt means the end of the output; above, with 50 ms given, it meant that no line had
  // come yet.
  EXPECT_EQ(p->read_line(), std::nullopt);
  auto status = p->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 7);
  EXPECT_FALSE(p->signal(SIGTERM).has_value());  // reaped: its pid is no longer ours to signal
}

TEST(Process, SignalReachesTheGroupAndDestructionReaps) {
  pid_t leader = 0;
  {
    auto p = Process::start({.argv = {"bash", "-c", "sleep 100 & echo $!; wait"}});
    ASSERT_TRUE(p.has_value()) << p.error().message();
    leader = p->pid();
    auto grandchild = p->read_line();
    ASSERT_TRUE(grandchild.has_value());
    ASSERT_TRUE(p->signal(SIGKILL));
    auto status = p->wait(15s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_TRUE(dies(std::stoi(*grandchild)));
  }
  {
    // No wait and no signal: leaving the scope has to do both.
    auto p = Process::start({.argv = {"sleep", "100"}});
    ASSERT_TRUE(p.has_value());
    leader = p->pid();
  }
  EXPECT_FALSE(process_exists(leader));  // killed and reaped, no zombie left
}

TEST(Process, WaitHonoursTheTimeLimit) {
  // The limit of 200 ms belongs to the process, the 15 s below only to the call, so wait() must
  // return a status with timed_out set and not nullopt.
  auto p = Process::start({.argv = {"sleep", "100"}, .time_limit = 200ms, .grace = 50ms});
  ASSERT_TRUE(p.has_value());
  auto status = p->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->timed_out);
  EXPECT_EQ(status->signal, SIGTERM);
}

TEST(Process, ALeftChildIsReapedWithoutItsOwner) {
  pid_t pid = 0;
  {
    // Lives just long enough to end after its Process has let go of it.
    auto p = Process::start({.argv = {"sleep", "0.1"}});
    ASSERT_TRUE(p.has_value());
    pid = p->pid();
    std::move(*p).leave_running();
  }
  bool gone = false;
  // Allows about 10 s (1000 times 10 ms). An unreaped zombie would keep process_exists() true
  // throughout.
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = !process_exists(pid);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the reaper did not collect " << pid;
}

// A caller that watches the exit itself: the leader's end is seen without
// reaping it, so its group can still be reached, here to stop a background
// member that holds the output pipe open after the shell is gone.
TEST(Process, AnExitedLeaderKeepsItsGroupReachableUntilReaped) {
  auto p = Process::start({.argv = {"/bin/sh", "-c", "sleep 100 & echo $!; exit 4"}});
  ASSERT_TRUE(p.has_value()) << p.error().message();
  // Ownership of the descriptor moves to the caller, which is why out_fd() is -1 from here on.
  Fd out = p->take_out();
  ASSERT_TRUE(out.valid());
  EXPECT_EQ(p->out_fd(), -1);
  ASSERT_GE(p->exit_fd(), 0);
  pollfd exit_wait{p->exit_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&exit_wait, 1, 10000), 1);
  EXPECT_TRUE(p->exited());

  std::string text;
  char buf[64];
  // The pipe may have nothing to read yet, so a read without data is tried again after a pause, up
  // to 500 times.
  for (int i = 0; i < 500 && text.find('\n') == std::string::npos; ++i) {
    const ssize_t n = ::read(out.get(), buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    else std::this_thread::sleep_for(10ms);
  }
  const pid_t sleeper = static_cast<pid_t>(std::stol(text));
  EXPECT_TRUE(process_alive(sleeper));
  // The sleeper still holds the pipe: no end of output yet.
  pollfd more{out.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&more, 1, 50), 0);

  // The exited leader is still unreaped, so its pid cannot have been reused and still names the
  // group the sleeper is in.
  ASSERT_TRUE(p->signal(SIGKILL).has_value());
  EXPECT_TRUE(dies(sleeper));
  // With the last writer gone poll reports the hang-up, and the read of 0 bytes confirms the end
  // of the output.
  ASSERT_EQ(::poll(&more, 1, 10000), 1);
  EXPECT_EQ(::read(out.get(), buf, sizeof buf), 0);
  // Zero is enough since the leader ended long ago. This call reaps it, after which exited() is
  // false and signal() refuses.
  auto status = p->wait(0ms);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 4);
  EXPECT_FALSE(p->exited());
  EXPECT_FALSE(p->signal(SIGKILL).has_value());
}

}  // namespace
}  // namespace core::proc
