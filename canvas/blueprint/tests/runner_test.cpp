// Blueprint runs with a real /bin/sh: what each step reports, in what
// order, and that no child or leftover can hold a run.

#include "canvas/blueprint/runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "canvas/blueprint/graph.hpp"
#include "canvas/blueprint/shell_step.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::blueprint {
namespace {

using namespace std::chrono_literals;
using core::json::Json;
using Lines = std::vector<std::string>;

using core::testing::dies;
using core::testing::process_alive;
using core::testing::ScopedEnvVar;

// The pid a step printed with `echo $!`; 0 (and a failure) when the line is not that.
pid_t pid_in(const std::string& line, const std::string& prefix) {
  // A wrong prefix leaves digits empty, so it fails the same check as a line with nothing after
  // the prefix.
  const std::string digits = line.starts_with(prefix) ? line.substr(prefix.size()) : "";
  // Only digits get past here, so std::stol below never meets text it would throw on. "log a: 123"
  // with the prefix "log a: " leaves "123".
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    ADD_FAILURE() << "no pid in " << line;
    // Callers must check for 0 before they signal it: kill(0, ...) reaches the test's own process
    // group.
    return 0;
  }
  return static_cast<pid_t>(std::stol(digits));
}

// One event as a short line; every event must carry the run's id.
std::string render(const core::shell::RecordingEmitter::Emitted& e, const std::string& run_id) {
  // The expectations only record a failure and go on, while at() throws when a key is absent, so
  // an incomplete payload cannot pass as a shorter line.
  const Json& p = e.payload;
  EXPECT_EQ(e.window, std::nullopt) << "blueprint events go to every window";
  EXPECT_EQ(p.value("run_id", ""), run_id) << e.event << " " << p.dump();
  if (e.event == "blueprint:node-start") return "start " + p.at("node_id").get<std::string>() + " " + p.at("name").get<std::string>();
  if (e.event == "blueprint:node-log") return "log " + p.at("node_id").get<std::string>() + ": " + p.at("chunk").get<std::string>();
  if (e.event == "blueprint:node-done")
    return "done " + p.at("node_id").get<std::string>() + " " + p.at("status").get<std::string>() + " " +
           std::to_string(p.at("exit_code").get<int>());
  if (e.event == "blueprint:run-done") return "run " + p.at("status").get<std::string>();
  if (e.event == "blueprint:agentic-goal") return "goal " + p.at("node_id").get<std::string>();
  // An unknown event still becomes a line, so it breaks the comparison with the expected list
  // instead of being dropped.
  return "unexpected event " + e.event;
}

// Shared setup: tests compare whole runs as lists of short lines. timing_ is handed over when a
// runner is built, so a test that wants other times changes it before that.
class RunnerTest : public ::testing::Test {
 protected:
  // The runner's time units shortened: a step's second lasts 50 ms, and a
  // step without a limit of its own gets 30 s, which none should reach.
  RunTiming timing_{.second = 50ms,
                    .default_timeout_secs = 600,
                    .output_wait = 300ms,
                    .agentic_pause = 5ms,
                    .agentic_pauses = 31};

  // Renders afresh from the recorder at each call, so it can be polled while a run is going on;
  // the run id is checked again each time.
  Lines lines(const std::string& run_id = "run-1") const {
    Lines out;
    for (const auto& e : events_->emitted()) out.push_back(render(e, run_id));
    return out;
  }
  // Matches a whole line, not a part of one. Tests poll it to learn that a step has reached a
  // certain point.
  bool has(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  // The run from start to its blueprint:run-done.
  Lines run(const std::string& yaml) {
    // The runner lives only for this call, so the wait below must see the run end before the lines
    // are read and the runner is destroyed.
    BlueprintRunner runner(events_, timing_);
    auto started = runner.start("run-1", yaml);
    // The error is read only when the expectation fails, which is the one case where there is an
    // error to read.
    EXPECT_TRUE(started.has_value()) << started.error();
    // A run leaves the state after its last event. Reading the lines earlier could miss the
    // closing "run ..." line that the expected lists end with.
    EXPECT_TRUE(core::testing::eventually([&] { return !runner.state().contains("run-1"); }));
    return lines();
  }

  // Declared before shell_, so the isolated environment is set up first and taken down last, with
  // the SHELL override inside its lifetime.
  core::testing::IsolatedEnv env_;
  ScopedEnvVar shell_{"SHELL", "/bin/sh"};
  // Tests that run more than one blueprint put a new recorder here before each further run;
  // otherwise lines() would also return the events of the earlier one.
  std::shared_ptr<core::shell::RecordingEmitter> events_ = std::make_shared<core::shell::RecordingEmitter>();
};

// An empty expected list stands for the 500 numbered lines, which the loop builds. No real case
// needs an empty list, as even a blueprint without steps reports "run done".
struct Case {
  std::string title;
  std::string yaml;
  Lines expected;
};

// The exit code reported is coarse: 0 for success, 1 for every failure here (exit 3 and a kill by
// signal alike), and -1 for a step that never started. In the failure case c runs before b and d
// are reported as skipped, although b is written before c: steps that wait on others come after
// those that are ready.
TEST_F(RunnerTest, StepsReportInOrder) {
  // The line ends case fixes how output is cut: "\r\n" loses both characters, an empty line is
  // still logged, spaces around text stay, and a last piece without a line end counts as a line.
  // The time limit case uses the largest unsigned 64-bit number, which cannot be multiplied by 50
  // ms without overflow.
  const std::vector<Case> cases = {
      {"no steps", "nodes: []", {"run done"}},
      // Written against the order they run in.
      {"a chain",
       "nodes:\n  - {id: c, depends_on: [b], run: echo C}\n  - {id: b, name: Bee, depends_on: [a], run: echo B}\n"
       "  - {id: a, run: echo A}",
       {"start a a", "log a: A", "done a success 0", "start b Bee", "log b: B", "done b success 0", "start c c",
        "log c: C", "done c success 0", "run done"}},
      {"a failure skips its dependents only",
       "nodes:\n  - {id: a, run: 'echo A; exit 3'}\n  - {id: b, depends_on: [a], run: echo B}\n"
       "  - {id: c, run: echo C}\n  - {id: d, depends_on: [b], run: echo D}",
       {"start a a", "log a: A", "done a failed 1", "start c c", "log c: C", "done c success 0", "done b skipped -1",
        "done d skipped -1", "run failed"}},
      {"a death by a signal fails", "nodes:\n  - {id: a, run: 'kill -9 $$'}",
       {"start a a", "done a failed 1", "run failed"}},
      {"an empty command succeeds", "nodes:\n  - {id: a, run: ''}", {"start a a", "done a success 0", "run done"}},
      {"no command", "nodes:\n  - {id: a}", {"start a a", "log a: (no run command)", "done a failed 1", "run failed"}},
      {"a working directory that does not exist",
       "nodes:\n  - {id: a, cwd: /nonexistent/dir, run: 'echo never'}",
       {"start a a",
        "log a: [error] spawn failed: cannot start /bin/sh: working directory /nonexistent/dir is not a directory",
        "done a failed 1", "run failed"}},
      {"line ends", "nodes:\n  - {id: a, run: \"printf 'one\\\\r\\\\ntwo\\\\n\\\\n  three  \\\\nlast'\"}",
       {"start a a", "log a: one", "log a: two", "log a: ", "log a:   three  ", "log a: last", "done a success 0",
        "run done"}},
      {"many lines keep their order",
       "nodes:\n  - {id: a, run: 'i=0; while [ $i -lt 500 ]; do echo line $i; i=$((i+1)); done'}", {}},
      {"the environment on top of ours",
       "nodes:\n  - {id: a, env: {GREETING: hello, HOME: /elsewhere}, run: 'echo $GREETING $HOME; echo ${SHELL}'}",
       {"start a a", "log a: hello /elsewhere", "log a: /bin/sh", "done a success 0", "run done"}},
      {"a time limit larger than the clock holds",
       "nodes:\n  - {id: a, timeout_secs: 18446744073709551615, run: echo fine}",
       {"start a a", "log a: fine", "done a success 0", "run done"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // run() reads events_ when it builds the runner, so the new recorder has to be in place before
    // the call below.
    events_ = std::make_shared<core::shell::RecordingEmitter>();
    Lines expected = c.expected;
    if (expected.empty()) {  // the numbered lines
      expected = {"start a a"};
      for (int i = 0; i < 500; ++i) expected.push_back("log a: line " + std::to_string(i));
      expected.insert(expected.end(), {"done a success 0", "run done"});
    }
    EXPECT_EQ(run(c.yaml), expected);
  }
}

// Each payload reaches the page with its keys in their documented order.
TEST_F(RunnerTest, PayloadsKeepTheirKeyOrder) {
  EXPECT_EQ(run("nodes:\n  - {id: a, name: Ay, run: echo A}"),
            (Lines{"start a Ay", "log a: A", "done a success 0", "run done"}));
  // Compared as text because render() looks keys up by name and would give the same lines for any
  // order.
  EXPECT_EQ(events_->payload_texts(), (Lines{R"({"run_id":"run-1","node_id":"a","name":"Ay"})",
                                             R"({"run_id":"run-1","node_id":"a","chunk":"A"})",
                                             R"({"run_id":"run-1","node_id":"a","status":"success","exit_code":0})",
                                             R"({"run_id":"run-1","status":"done"})"}));
}

// Also with the shell itself missing: the step fails with the reason, at once.
TEST_F(RunnerTest, AShellThatCannotStartFailsItsStep) {
  // Covers the fixture's own SHELL value until the end of this test. The start event still comes
  // before the failure to spawn, and the dependent step is skipped as after any failed command.
  ScopedEnvVar shell("SHELL", "/nonexistent/sh");
  EXPECT_EQ(run("nodes:\n  - {id: a, run: echo}\n  - {id: b, depends_on: [a], run: echo}"),
            (Lines{"start a a", "log a: [error] spawn failed: cannot start /nonexistent/sh: No such file or directory",
                   "done a failed 1", "done b skipped -1", "run failed"}));
}

// A standard error line may come before or after a standard output line;
// each stream keeps its own order.
TEST_F(RunnerTest, BothStreamsAreLogged) {
  const auto got = run("nodes:\n  - {id: a, run: 'echo out1; echo err1 >&2; echo out2; echo err2 >&2'}");
  // One start, four log lines, one done and one run line. The assertion stops the test here
  // because got[5] below needs them.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got.front(), "start a a");
  EXPECT_EQ(got[5], "done a success 0");
  // A line that is absent is found at end(), so a missing x fails but a missing y does not. That
  // is why the presence of err2 is checked separately at the end.
  auto before = [&](const std::string& x, const std::string& y) {
    return std::find(got.begin(), got.end(), x) < std::find(got.begin(), got.end(), y);
  };
  EXPECT_TRUE(before("log a: out1", "log a: out2"));
  EXPECT_TRUE(before("log a: err1", "log a: err2"));
  EXPECT_TRUE(has("log a: err2"));
}

// A line that is not UTF-8 ends its stream there; a child that goes on
// writing to it dies of the broken pipe, and the other stream goes on.
TEST_F(RunnerTest, InvalidUtf8EndsItsStreamOnly) {
  // The byte 0xFF (\377) cannot occur in UTF-8, so "bad" and the valid "after" behind it are both
  // lost. The pause leaves time for standard output to be closed before the endless loop writes to
  // it; without the broken pipe that loop would not end. Step b shows that a valid two-byte
  // character, 0xC3 0xA9, passes unchanged.
  const auto got = run(
      "nodes:\n"
      "  - {id: a, run: \"printf 'ok\\\\n\\\\377bad\\\\nafter\\\\n'; sleep 0.3; echo still here >&2; "
      "while :; do echo more; done\"}\n"
      "  - {id: b, run: 'printf \"caf\\\\303\\\\251\\\\n\"'}");
  EXPECT_EQ(got, (Lines{"start a a", "log a: ok", "log a: still here", "done a failed 1", "start b b",
                        "log b: caf\u00e9", "done b success 0", "run failed"}));
}

// With a second of 50 ms, the limit of 40 is reached after about 2 s, while the log names the 40
// as written. A limit of 0 expires at once and does not mean no limit. Step c depends on neither,
// so it still runs.
TEST_F(RunnerTest, ATimeLimitKillsTheWholeGroup) {
  const auto began = std::chrono::steady_clock::now();
  const auto got = run(
      "nodes:\n"
      "  - {id: a, timeout_secs: 40, run: 'sleep 100 & echo $!; echo before; sleep 100; echo after'}\n"
      "  - {id: b, timeout_secs: 0, run: 'sleep 100'}\n"
      "  - {id: c, run: echo next}");
  // Far below the 100 s sleeps, so it fails if a step waited for its command instead of stopping
  // it.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  ASSERT_GE(got.size(), 2u);
  const pid_t background = pid_in(got[1], "log a: ");
  // The pid differs in every run, so got[1] stands for itself in the expected list; pid_in has
  // already checked its form.
  EXPECT_EQ(got, (Lines{"start a a", got[1], "log a: before", "log a: [timeout after 40s]", "done a failed 1",
                        "start b b", "log b: [timeout after 0s]", "done b failed 1", "start c c", "log c: next",
                        "done c success 0", "run failed"}));
  // The background sleep is not the shell itself, so its death shows that the kill reached the
  // group.
  EXPECT_TRUE(dies(background));
}

// The shell ends while something it started still holds the output: the
// step waits a bounded time, then that leftover goes with the group. One
// that let go of the output is no business of the step's.
TEST_F(RunnerTest, LeftoversCannotHoldARun) {
  // The first sleep inherits the step's output and keeps it open after the shell ends, so only the
  // 300 ms output_wait ends that step. tr removes the line end, which shows that an unfinished
  // line is still logged. The second sleep has its output sent elsewhere, so nothing holds that
  // step open.
  const auto began = std::chrono::steady_clock::now();
  const auto got = run(
      "nodes:\n"
      "  - {id: holds, run: 'sleep 100 & echo $!; echo partial | tr -d \"\\\\n\"'}\n"
      "  - {id: detached, run: 'sleep 100 >/dev/null 2>&1 & echo $!'}");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // Four lines for the first step, three for the second and the run line; both pids are read by
  // index below.
  ASSERT_EQ(got.size(), 8u);
  const pid_t holder = pid_in(got[1], "log holds: ");
  const pid_t detached = pid_in(got[5], "log detached: ");
  EXPECT_EQ(got, (Lines{"start holds holds", got[1], "log holds: partial", "done holds success 0",
                        "start detached detached", got[5], "done detached success 0", "run done"}));
  // Both steps succeed because their shells exited with 0; only the fate of the two sleeps
  // differs.
  EXPECT_TRUE(dies(holder));
  EXPECT_TRUE(process_alive(detached));
  // The test has to end this process itself, since the run leaves it alive. The check for a
  // positive pid keeps a failed pid_in from turning into kill(0, ...).
  if (detached > 0) ::kill(detached, SIGKILL);
}

// Step c is ready once a is done, yet it is neither started nor reported as skipped: a cancelled
// run stops before the next step.
TEST_F(RunnerTest, ACancelDuringAStepEndsTheRun) {
  BlueprintRunner runner(events_, timing_);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(runner.start("run-1",
                           "nodes:\n  - {id: a, run: echo A}\n  - {id: b, run: 'echo waiting; sleep 100', depends_on: [a]}\n"
                           "  - {id: c, run: echo C, depends_on: [a]}"));
  // Waiting for the output makes sure that the cancel meets a running command and not the gap
  // before it.
  ASSERT_TRUE(core::testing::eventually([&] { return has("log b: waiting"); }));
  runner.state().cancel("run-1");
  ASSERT_TRUE(core::testing::eventually([&] { return !runner.state().contains("run-1"); }));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_EQ(lines(), (Lines{"start a a", "log a: A", "done a success 0", "start b b", "log b: waiting",
                            "log b: [cancelled]", "done b failed 1", "run cancelled"}));
}

// No later check follows the last step, so its cancel only fails it.
TEST_F(RunnerTest, ACancelDuringTheLastStepFailsTheRun) {
  // Set before the runner takes its copy of the timing. With a pause this long, the step can end
  // soon only if the cancel interrupts the pause.
  timing_.agentic_pause = 100s;
  BlueprintRunner runner(events_, timing_);
  ASSERT_TRUE(runner.start("run-1", "nodes:\n  - {id: a, type: agentic, goal: wait}"));
  // The goal event comes before the waiting starts, so the cancel is given when the last step is
  // already under way.
  ASSERT_TRUE(core::testing::eventually([&] { return has("goal a"); }));
  runner.state().cancel("run-1");
  ASSERT_TRUE(core::testing::eventually([&] { return !runner.state().contains("run-1"); }));
  EXPECT_EQ(lines(), (Lines{"start a a", "log a: Submitting goal: wait", "goal a", "log a: [cancelled]",
                            "done a failed 1", "run failed"}));
}

// A cancel given while no step listens is kept for the next check.
TEST_F(RunnerTest, ACancelBeforeTheFirstStepRunsNothing) {
  // Calls execute_graph directly, because through a runner the cancel could not be placed surely
  // before the first step.
  auto cancel = CancelSignal::create();
  ASSERT_TRUE(cancel);
  (*cancel)->give();
  auto graph = parse_graph("nodes:\n  - {id: a, run: 'echo A'}");
  ASSERT_TRUE(graph);
  // The status is only returned here: no run-done event is recorded, so the list of lines stays
  // empty.
  EXPECT_EQ(execute_graph(*graph, RunEvents(events_, "run-1"), **cancel, timing_), RunStatus::cancelled);
  EXPECT_EQ(lines(), Lines{});
}

// The type decides what a step does, so the run command beside a goal is ignored. The 31 pauses of
// 5 ms last about 155 ms in all, so the 0s, 30s and 60s in the log cannot be measured time.
TEST_F(RunnerTest, AnAgenticStepAnnouncesItsGoalAndWaits) {
  const auto got = run("nodes:\n  - {id: g, type: agentic, goal: ship it, run: 'echo ignored'}\n"
                       "  - {id: none, type: agentic}");
  EXPECT_EQ(got, (Lines{"start g g", "log g: Submitting goal: ship it", "goal g",
                        "log g: Waiting for goal completion\u2026 (0s)", "log g: Waiting for goal completion\u2026 (30s)",
                        "log g: Waiting for goal completion\u2026 (60s)", "log g: [agentic node timed out]",
                        "done g failed 1", "start none none", "log none: (no goal specified)", "done none failed 1",
                        "run failed"}));
  // Kept in a local because goal is an iterator into it and is used to the end of the test.
  const auto all = events_->emitted();
  const auto goal = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.event == "blueprint:agentic-goal"; });
  ASSERT_NE(goal, all.end());
  const std::string id = goal->payload.at("goal_id");
  // The id is new in each run, so only its form can be tested: a random UUID, with version digit 4
  // and a variant digit from 8 to b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  // The same id must appear at the top and inside the nested payload.
  EXPECT_EQ(goal->payload, (Json{{"goal_id", id},
                                 {"node_id", "g"},
                                 {"payload",
                                  {{"blueprint_run_id", "run-1"}, {"goal", "ship it"}, {"goal_id", id}, {"source", "BlueprintCard"}}},
                                 {"run_id", "run-1"}}));
}

// A step without cwd starts in the home folder, and a leading ~ stands for it. When HOME is unset,
// the first kind falls back to the current folder of the process, while a path with ~ is left as
// written and fails.
TEST_F(RunnerTest, WorkingDirectories) {
  std::filesystem::create_directories(env_.home() / "src");
  // Read while HOME is still set; the override further down lasts until the end of the test.
  const std::string home = env_.home().string();
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(run("nodes:\n  - {id: a, cwd: ~/src, run: pwd}\n  - {id: b, run: pwd}\n  - {id: c, cwd: ~, run: pwd}"),
            (Lines{"start a a", "log a: " + home + "/src", "done a success 0", "start b b", "log b: " + home,
                   "done b success 0", "start c c", "log c: " + home, "done c success 0", "run done"}));
  events_ = std::make_shared<core::shell::RecordingEmitter>();
  ScopedEnvVar no_home("HOME", std::nullopt);
  EXPECT_EQ(run("nodes:\n  - {id: a, run: pwd}"), (Lines{"start a a", "log a: " + here, "done a success 0", "run done"}));
  // Without a home, a folder in it is not there: the step fails, never runs somewhere else.
  events_ = std::make_shared<core::shell::RecordingEmitter>();
  EXPECT_EQ(run("nodes:\n  - {id: a, cwd: ~/src, run: pwd}"),
            (Lines{"start a a", "log a: [error] spawn failed: cannot start /bin/sh: working directory ~/src is not a directory",
                   "done a failed 1", "run failed"}));
}

}  // namespace
}  // namespace tessaly::blueprint
