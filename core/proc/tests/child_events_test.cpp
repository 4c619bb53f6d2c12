/*
 * Runs short commands through start_watched and checks the events that come back: the lines of
 * both streams and a single termination after them. must_start launches a bash script with a
 * chosen tie to this process, drain pulls events until next() has none left and sorts them into a
 * Seen, and the cases compare that with what the script did. Where a case needs the pid of a
 * background process, the script echoes it as its first line.
 */
#include "core/proc/child_events.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/process_state.hpp"

namespace core::proc {
namespace {

using namespace std::chrono_literals;
using Kind = ChildEvent::Kind;

struct Seen {
  std::vector<std::string> out, err, errors;
  std::optional<int> code, signal;
  int terminations = 0;
  // Stays true when no termination came at all, so it proves the order only together with a check
  // of `terminations`.
  bool terminated_last = true;
};

Seen drain(ChildEvents& events) {
  Seen seen;
  while (auto e = events.next()) {
    if (seen.terminations > 0) seen.terminated_last = false;
    switch (e->kind) {
      case Kind::out_line: seen.out.push_back(e->bytes); break;
      case Kind::err_line: seen.err.push_back(e->bytes); break;
      case Kind::error: seen.errors.push_back(e->bytes); break;
      case Kind::terminated:
        ++seen.terminations;
        seen.code = e->code;
        seen.signal = e->signal;
        break;
    }
  }
  return seen;
}

// How a child is tied to this process's end: not at all, by its own
// parent-death signal, or through the keeper of its group.
enum class Tie { none, child, group };
constexpr Tie kTies[] = {Tie::none, Tie::child, Tie::group};

Watched must_start(const std::string& script, Tie tie = Tie::none) {
  auto started = start_watched({.argv = {"bash", "-c", script},
                                .die_with_parent = tie == Tie::child,
                                .group_dies_with_parent = tie == Tie::group});
  EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().message());
  return std::move(*started);
}

TEST(ChildEvents, LinesKeepTheirTerminatorsAndTheTerminationComesLast) {
  struct Case {
    const char* script;
    std::vector<std::string> out, err;
    std::optional<int> code, signal;
  } cases[] = {
      // '\r' ends a line as '\n' does, so "\r\n" is two lines; the last
      // piece has no terminator.
      {"printf 'one\\ntwo\\rthree\\r\\nlast'; printf 'e1\\ne2' >&2; exit 3",
       {"one\n", "two\r", "three\r", "\n", "last"}, {"e1\n", "e2"}, 3, std::nullopt},
      // Bytes pass as they are; whether they are text is the reader's business.
      {"printf '\\xff\\xfe ok\\n'", {"\xff\xfe ok\n"}, {}, 0, std::nullopt},
      {"kill -TERM $$", {}, {}, std::nullopt, SIGTERM},
      {"echo before; kill -KILL $$", {"before\n"}, {}, std::nullopt, SIGKILL},
  };
  // Each script runs under each tie because spawn() hands a child with either flag set to the
  // launcher; the events must not differ by route.
  for (Tie tie : kTies) {
    for (const auto& c : cases) {
      auto w = must_start(c.script, tie);
      const Seen seen = drain(w.events);
      EXPECT_EQ(seen.out, c.out) << c.script;
      EXPECT_EQ(seen.err, c.err) << c.script;
      EXPECT_EQ(seen.terminations, 1) << c.script;
      EXPECT_TRUE(seen.terminated_last) << c.script;
      EXPECT_EQ(seen.code, c.code) << c.script;
      EXPECT_EQ(seen.signal, c.signal) << c.script;
      EXPECT_TRUE(seen.errors.empty()) << c.script;
    }
  }
}

TEST(ChildEvents, EveryLineOfALongOutputArrivesInOrderBeforeTheEnd) {
  // The numbers up to 20000 take 108894 bytes with their newlines, more than the 64 KiB a Linux
  // pipe holds by default, so the child finishes only if its output is read while it runs.
  auto w = must_start("seq 1 20000; seq 1 3000 >&2");
  const Seen seen = drain(w.events);
  ASSERT_EQ(seen.out.size(), 20000u);
  ASSERT_EQ(seen.err.size(), 3000u);
  // ASSERT stops at the first line out of place instead of reporting thousands of them.
  for (std::size_t i = 0; i < seen.out.size(); ++i) ASSERT_EQ(seen.out[i], std::to_string(i + 1) + "\n");
  EXPECT_EQ(seen.code, 0);
}

TEST(ChildEvents, TheEndDoesNotWaitForAProcessLeftHoldingThePipes) {
  // The background sleep inherits both output pipes and holds them for 5 s after the shell has
  // gone. A drain that waited for end of file would therefore overrun the 3 s allowed below.
  auto w = must_start("sleep 5 & echo $!; exit 0");
  const auto begun = std::chrono::steady_clock::now();
  const Seen seen = drain(w.events);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
  EXPECT_EQ(seen.code, 0);
  ASSERT_EQ(seen.out.size(), 1u);
  ::kill(std::stoi(seen.out[0]), SIGKILL);
}

TEST(ChildEvents, AKillReachesTheGroupUntilTheReapAndNeverAfter) {
  // `wait` keeps the shell alive as the group's leader, so the signal reported later is the one
  // that ended the shell, not a normal exit.
  auto w = must_start("sleep 30 & echo $!; wait");
  // Reading the pid first also makes sure that the sleep exists before the group is killed.
  auto first = w.events.next();
  ASSERT_TRUE(first && first->kind == Kind::out_line);
  const pid_t grandchild = std::stoi(first->bytes);
  ASSERT_TRUE(w.handle.kill(SIGKILL).has_value());
  const Seen seen = drain(w.events);
  EXPECT_EQ(seen.signal, SIGKILL);
  EXPECT_TRUE(core::testing::dies(grandchild));
  // Reaped: the pid may be anyone's now.
  EXPECT_FALSE(w.handle.kill(SIGKILL).has_value());
}

TEST(ChildEvents, DroppingTheHandleClosesStandardInputAndLeavesTheChildRunning) {
  // cat returns only at end of file, so the echo can appear only once standard input is closed.
  auto w = must_start("cat >/dev/null; echo input closed");
  { ChildHandle gone = std::move(w.handle); }
  const Seen seen = drain(w.events);
  EXPECT_EQ(seen.out, std::vector<std::string>{"input closed\n"});
  EXPECT_EQ(seen.code, 0);
}

TEST(ChildEvents, AChildThatDiesWithTheAppOutlivesTheThreadThatStartedIt) {
  // Filled inside the thread but declared outside it, so the handle and the events outlive the
  // thread that made them.
  std::optional<Watched> w;
  std::thread([&] { w.emplace(must_start("sleep 30", Tie::child)); }).join();
  // The parent-death signal follows the forking thread; this one has ended.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(core::testing::process_alive(w->handle.pid()));
  ASSERT_TRUE(w->handle.kill(SIGKILL).has_value());
  EXPECT_EQ(drain(w->events).signal, SIGKILL);
}

TEST(ChildEvents, AProgramThatCannotStartIsAnError) {
  // The message has to be the same whether the launch fails here or on the launcher's route.
  for (Tie tie : kTies) {
    auto started = start_watched({.argv = {"/nonexistent/belmorix-server"},
                                  .die_with_parent = tie == Tie::child,
                                  .group_dies_with_parent = tie == Tie::group});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message(), "cannot start /nonexistent/belmorix-server: No such file or directory");
  }
}

}  // namespace
}  // namespace core::proc
