/*
 * Runs a helper program that restarts itself through relaunch() and leaves a marker file as proof
 * of what ran. The marker is read as soon as run_command returns, so the tests rely on the
 * restarted program being finished by then.
 */
#include "core/shell/relaunch.hpp"

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;
namespace fs = std::filesystem;

TEST(Relaunch, StartsTheProgramAgainWithTheGivenArguments) {
  core::testing::TempDir dir;
  const fs::path marker = dir.path() / "marker";
  // The argument with a blank and the empty one would be split or lost if the list were joined
  // into one command line.
  auto [code, out] = core::testing::run_command({SHELL_HELPER, "relaunch", marker.string(), "two words", ""});
  EXPECT_EQ(code, 0) << out;
  auto text = files::read_file(marker);
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text), Json({SHELL_HELPER, "relaunched", marker.string(), "two words", ""}));
}

TEST(Relaunch, AfterAnUpdateReplacedTheFileTheNewProgramRuns) {
  core::testing::TempDir dir;
  const fs::path app = dir.path() / "app";
  fs::copy_file(SHELL_HELPER, app);
  fs::permissions(app, fs::perms::owner_all);
  const fs::path update = dir.path() / "update";
  const fs::path marker = dir.path() / "marker";
  // The script gets "relaunched" as $1 and the marker path as $2, so it writes "new relaunched"
  // and the path into the marker, which the old program could not produce.
  ASSERT_TRUE(files::write_atomic(update, "#!/bin/sh\necho \"new $*\" > \"$2\"\n", 0755));
  auto [code, out] = core::testing::run_command({app.string(), "replace-and-relaunch", update.string(), marker.string()});
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(files::read_file(marker).value_or(""), "new relaunched " + marker.string() + "\n");
}

TEST(Relaunch, OwnArgumentsStartWithThisProgram) {
  auto argv = own_arguments();
  ASSERT_TRUE(argv);
  ASSERT_FALSE(argv->empty());
  EXPECT_EQ(fs::path((*argv)[0]).filename(), "core_shell_relaunch_test");
}

}  // namespace
}  // namespace core::shell
