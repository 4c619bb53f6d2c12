#pragma once
// Including this header moves the test process into a private network
// namespace (`unshare -rn`, loopback up) before its first test, so that
// programs on their fixed ports never collide with anything on the machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/testing/command.hpp"

namespace core::testing {

// Re-executes the test binary under `unshare -rn` with the same arguments;
// inside, brings loopback up.
class PrivateNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("BELMORIX_TEST_NETNS") != nullptr) {
      auto up = run_command({"ip", "link", "set", "lo", "up"}, {}, Stderr::merge);
      ASSERT_EQ(up.exit_code, 0) << up.out;
      return;
    }
    auto cmdline = core::files::read_file("/proc/self/cmdline");
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_TRUE(cmdline && n > 0);
    exe[n] = '\0';
    std::vector<std::string> args = {"unshare", "-rn", exe};
    for (std::size_t start = cmdline->find('\0') + 1; start < cmdline->size();) {
      std::size_t end = cmdline->find('\0', start);
      args.push_back(cmdline->substr(start, end - start));
      start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("BELMORIX_TEST_NETNS", "1", 1);
    std::fflush(stdout);
    ::execvp("unshare", argv.data());
    FAIL() << "cannot run unshare";
  }
};

inline ::testing::Environment* const private_network = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace core::testing
