/*
 * Checks that one process per application name becomes the primary, and that later launches hand
 * it their arguments and working directory over a Unix socket in the runtime directory. Some tests
 * start the SHELL_HELPER program to get real separate processes; others call claim_instance
 * directly to set up a stale socket, a held lock or a missing directory. Where a helper must
 * already be the primary, the test first waits for its "primary" line.
 */
#include "core/shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;
using testing_child = core::testing::ChildProcess;
namespace fs = std::filesystem;

// The variable must be set: a path cannot be built from the null pointer that getenv returns
// otherwise.
fs::path runtime_dir() { return std::getenv("XDG_RUNTIME_DIR"); }

TEST(SingleInstance, ASecondProcessHandsItsLaunchToTheFirst) {
  core::testing::IsolatedEnv env;
  fs::create_directories(runtime_dir());
  testing_child first({SHELL_HELPER, "instance", "com.example.app", "--first"});
  ASSERT_EQ(first.line(), "primary");
  EXPECT_EQ(core::testing::file_mode(runtime_dir() / "com.example.app.sock"), 0600u);

  // An argument with a space and an empty one show that the hand-over keeps the boundaries between
  // arguments.
  auto [code, out] = core::testing::run_command({SHELL_HELPER, "instance", "com.example.app", "open", "two words", ""});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "handed\n");

  auto second = first.line();
  ASSERT_TRUE(second);
  // The helper's line has seven characters ahead of the JSON, which are cut off here.
  Json launch = Json::parse(second->substr(7));
  // The directory is the second process's own, which it inherited from this test.
  EXPECT_EQ(launch, Json({{"args", {"open", "two words", ""}}, {"cwd", fs::current_path().string()}}));
  EXPECT_EQ(first.wait(), 0);

  // The first instance is gone: the next launch is the first again.
  testing_child next({SHELL_HELPER, "instance", "com.example.app"});
  EXPECT_EQ(next.line(), "primary");
}

TEST(SingleInstance, OtherApplicationsAreIndependent) {
  core::testing::IsolatedEnv env;
  fs::create_directories(runtime_dir());
  testing_child a({SHELL_HELPER, "instance", "com.example.a"});
  ASSERT_EQ(a.line(), "primary");
  testing_child b({SHELL_HELPER, "instance", "com.example.b"});
  EXPECT_EQ(b.line(), "primary");
}

TEST(SingleInstance, ASocketLeftByADeadInstanceDoesNotStopTheNextOne) {
  core::testing::IsolatedEnv env;
  fs::create_directories(runtime_dir());
  const fs::path stale = runtime_dir() / "com.example.app.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, stale.c_str());
  // bind creates the socket file and closing the descriptor does not remove it, so the path stays
  // behind as it would after a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // bound, never listened on: connecting to it is refused

  // A plain int, so it must not be read until the listener has stopped.
  int calls = 0;
  auto claim = claim_instance("com.example.app", {{}, "/"}, [&](Launch) { ++calls; });
  ASSERT_TRUE(claim) << claim.error().chain();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceGuard>>(*claim));
  auto [code, out] = core::testing::run_command({SHELL_HELPER, "instance", "com.example.app", "x"});
  EXPECT_EQ(out, "handed\n");
  claim->emplace<HandedOver>();  // stops the listener: the callback has run by now
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(stale));
}

TEST(SingleInstance, LockHeldButNobodyListeningIsAnError) {
  core::testing::IsolatedEnv env;
  fs::create_directories(runtime_dir());
  // A lock on another open file description conflicts even within one process.
  const fs::path lock = runtime_dir() / "com.example.app.lock";
  int holder = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // The held lock says that an instance runs, but there is no socket to reach it by. The claim may
  // then neither become the primary nor report a hand-over.
  auto claim = claim_instance("com.example.app", {{}, "/"}, [](Launch) {});
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().message(), "another instance runs but cannot be told");
  ::close(holder);
}

TEST(SingleInstance, NeedsARuntimeDirectory) {
  core::testing::IsolatedEnv env;
  ::unsetenv("XDG_RUNTIME_DIR");
  auto claim = claim_instance("com.example.app", {{}, "/"}, [](Launch) {});
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().message(), "XDG_RUNTIME_DIR is not set");
}

}  // namespace
}  // namespace core::shell
