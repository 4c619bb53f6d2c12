#include "core/proc/pty.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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

TEST(Pty, SizeIsTheOneGiven) {
  auto pty = Pty::start({.argv = {"bash", "-c", "stty size"}}, {.rows = 37, .cols = 101});
  ASSERT_TRUE(pty.has_value()) << pty.error().message();
  EXPECT_NE(read_until(*pty, "37 101").find("37 101"), std::string::npos);
  auto status = pty->wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(Pty, InteractiveShellEchoesWhatIsTypedAndFollowsResizes) {
  auto pty = Pty::start({.argv = {"bash", "--norc", "--noprofile", "-i"}, .env_add = {{"PS1", "$ "}, {"TERM", "dumb"}}},
                        {.rows = 24, .cols = 80});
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

}  // namespace
}  // namespace core::proc
