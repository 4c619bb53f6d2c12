#pragma once
// Including this header moves the test process into a private network
// namespace (`unshare -rn`, loopback up) before its first test, so that
// programs on their fixed ports never collide with anything on the machine.

#include <gtest/gtest.h>

#include "core/testing/command.hpp"
#include "core/testing/reexec.hpp"

namespace core::testing {

// Re-executes the test binary under `unshare -rn` with the same arguments;
// inside, brings loopback up.
class PrivateNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    if (reexecuted("BELMORIX_TEST_NETNS")) {
      auto up = run_command({"ip", "link", "set", "lo", "up"}, {}, Stderr::merge);
      ASSERT_EQ(up.exit_code, 0) << up.out;
      return;
    }
    reexec_under({"unshare", "-rn"}, "BELMORIX_TEST_NETNS");
    FAIL() << "cannot run unshare";
  }
};

inline ::testing::Environment* const private_network = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace core::testing
