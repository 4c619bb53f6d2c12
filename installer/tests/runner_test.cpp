// The real command runner with the stand-in npx: what the child receives,
// and which ends count as success.

#include <gtest/gtest.h>

#include <future>

#include "core/testing/temp_env.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

// Turns the runner's callback into a plain return value, so that a test can compare it directly.
bool run_to_end(ProcessRunner& runner, CommandRun run) {
  std::promise<bool> result;
  runner.run(std::move(run), [&](bool ok) { result.set_value(ok); });
  // Taking the future after the start is fine: the promise keeps a value that was set before.
  auto answer = result.get_future();
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return answer.get();
}

// The repeated "--yes" and the colon at the end of the path must both arrive unchanged.
TEST(ProcessRunner, TheCommandGetsItsArgumentsThePathAndTheRestOfTheEnvironment) {
  core::testing::TempDir temp;
  const fs::path log = temp.path() / "npx.log";
  // This variable is not part of the CommandRun, so a written log also shows that the child
  // inherits the rest of the environment.
  core::testing::ScopedEnvVar record("FAKE_NPX_LOG", log.string());
  core::testing::ScopedEnvVar exit_status("FAKE_NPX_EXIT", std::nullopt);
  ProcessRunner runner;
  EXPECT_TRUE(run_to_end(runner, {FAKE_NPX, {"--yes", "a b", "--yes"}, "/usr/local/bin:/usr/bin:/bin:"}));
  EXPECT_EQ(core::files::read_file(log).value_or(""),
            std::string("run ") + FAKE_NPX + "\nargs --yes a b --yes\npath /usr/local/bin:/usr/bin:/bin:\n");
}

TEST(ProcessRunner, OnlyAStartedCommandThatExitsWithZeroSucceeds) {
  core::testing::TempDir temp;
  // The script would exit with 0 if it ran, so a false answer can only come from the missing
  // execute permission.
  write(temp.path() / "not-executable", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    std::optional<std::string> exit_status;
    fs::path program;
    bool ok;
  };
  // The last two cases also ask for exit status 0, which leaves the failed start as the reason for
  // false.
  for (const auto& c : {Case{"0", FAKE_NPX, true}, Case{"3", FAKE_NPX, false},
                        Case{"0", temp.path() / "not-executable", false}, Case{"0", temp.path() / "missing", false}}) {
    // Set before the run, because the child takes its environment when it starts.
    core::testing::ScopedEnvVar exit_status("FAKE_NPX_EXIT", c.exit_status);
    ProcessRunner runner;
    EXPECT_EQ(run_to_end(runner, {c.program, {}, "/usr/bin:/bin"}), c.ok) << c.program << " " << *c.exit_status;
  }
}

// A process ended by a signal has no exit status of its own, and the runner must not report that
// as success.
TEST(ProcessRunner, ACommandEndedByASignalFails) {
  core::testing::TempDir temp;
  // $$ is the shell's own process id, so the very process that was started gets the signal.
  write(temp.path() / "ends-itself", "#!/bin/sh\nkill -TERM $$\n", 0755);
  ProcessRunner runner;
  EXPECT_FALSE(run_to_end(runner, {temp.path() / "ends-itself", {}, "/usr/bin:/bin"}));
}

}  // namespace
}  // namespace belmorix_installer
