#pragma once
// Including this header runs the test program again, before its first test,
// in user, mount and network namespaces of its own: loopback is up, and the
// stand-in npx is mounted over /usr/local/bin (the first folder the install
// looks in), so the machine's own npx is never reached and an installed
// program can take its fixed ports.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/testing/command.hpp"
#include "core/testing/reexec.hpp"
#include "core/testing/temp_env.hpp"

namespace belmorix_installer::testing {

class NpxNamespace : public ::testing::Environment {
 public:
  void SetUp() override {
    using core::testing::Stderr;
    if (!core::testing::reexecuted("BELMORIX_INSTALLER_NS")) {
      core::testing::reexec_under({"unshare", "-rmn"}, "BELMORIX_INSTALLER_NS");
      FAIL() << "cannot run unshare";
    }
    auto up = core::testing::run_command({"ip", "link", "set", "lo", "up"}, {}, Stderr::merge);
    ASSERT_EQ(up.exit_code, 0) << up.out;
    std::filesystem::copy_file(FAKE_NPX, dir_.path() / "npx");
    auto bound = core::testing::run_command({"mount", "--bind", dir_.path().string(), "/usr/local/bin"}, {},
                                            Stderr::merge);
    ASSERT_EQ(bound.exit_code, 0) << bound.out;
  }

 private:
  core::testing::TempDir dir_;
};

inline ::testing::Environment* const npx_namespace = ::testing::AddGlobalTestEnvironment(new NpxNamespace);

}  // namespace belmorix_installer::testing
