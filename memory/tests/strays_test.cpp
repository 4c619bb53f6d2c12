// The sweep before a start on request: only this user's processes running
// the app's own server program are ended.

#include <gtest/gtest.h>

#include "core/proc/process.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/sidecar.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;

core::proc::Process run_copy(const fs::path& program) {
  auto started = core::proc::Process::start({.argv = {program.string(), "30"}});
  EXPECT_TRUE(started) << started.error().chain();
  return std::move(*started);
}

TEST(Strays, OnlyTheServerProgramItselfIsSignalled) {
  core::testing::TempDir dir;
  const fs::path server = dir.path() / "neurovel-server";
  const fs::path rebuilt = dir.path() / "old" / "neurovel-server";
  const fs::path decoy = dir.path() / "neurovel-server-x";
  fs::create_directories(rebuilt.parent_path());
  for (const auto& p : {server, decoy, rebuilt}) fs::copy_file("/bin/sleep", p);
  auto stray = run_copy(server);
  auto decoy_run = run_copy(decoy);
  // Started from a file that a rebuild has since replaced.
  auto old_run = run_copy(rebuilt);
  fs::remove(rebuilt);
  fs::copy_file("/bin/sleep", rebuilt);

  EXPECT_EQ(sidecar::kill_strays(server), 1);
  EXPECT_TRUE(core::testing::dies(stray.pid()));
  EXPECT_EQ(sidecar::kill_strays(rebuilt), 1);
  EXPECT_TRUE(core::testing::dies(old_run.pid()));
  EXPECT_TRUE(decoy_run.running());
  EXPECT_EQ(sidecar::kill_strays(dir.path() / "missing" / "neurovel-server"), 0);
}

}  // namespace
}  // namespace neurovel
