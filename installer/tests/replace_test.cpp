// Replacing an installed application on a file system that fills up: the
// older install stays whole and nothing of the new copy is left. Runs in a
// mount namespace of its own, with a small tmpfs as the destination.

#include <gtest/gtest.h>

#include "core/testing/command.hpp"
#include "core/testing/reexec.hpp"
#include "core/testing/temp_env.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

class PrivateMounts : public ::testing::Environment {
 public:
  void SetUp() override {
    if (core::testing::reexecuted("BELMORIX_INSTALLER_MOUNTNS")) return;
    core::testing::reexec_under({"unshare", "-rm"}, "BELMORIX_INSTALLER_MOUNTNS");
    FAIL() << "cannot run unshare";
  }
};
::testing::Environment* const private_mounts = ::testing::AddGlobalTestEnvironment(new PrivateMounts);

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FullDisk, AFailedReplacementKeepsTheOlderInstallWhole) {
  core::testing::TempDir temp;
  const InstallPlaces places = places_under(temp.path());
  fs::create_directories(places.destination);
  auto mounted = core::testing::run_command({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", places.destination},
                                            {}, core::testing::Stderr::merge);
  ASSERT_EQ(mounted.exit_code, 0) << mounted.out;

  const fs::path apps = temp.path() / "resources" / "Apps";
  for (const auto& dir : app_dirs()) make_app_dir(apps, dir);
  make_app_dir(places.destination, "Pellmoor", "old");
  // The new version does not fit beside the old one.
  write(apps / "Pellmoor" / "bin" / "data", std::string(512 * 1024, 'x'));

  ManualLoop loop;
  RecordingRunner runner;
  InstallManager manager(places, loop, runner);
  manager.install();
  loop.run();

  ASSERT_EQ(manager.state().kind(), InstallState::Kind::failed);
  EXPECT_TRUE(manager.state().message().starts_with("Failed to install Pellmoor: cannot write "))
      << manager.state().message();
  EXPECT_TRUE(manager.state().message().ends_with("No space left on device")) << manager.state().message();
  EXPECT_EQ(manager.status_of(manager.apps()[0]), AppInstallStatus::failed);
  EXPECT_EQ(names_in(places.destination), std::vector<std::string>{"Pellmoor"});
  EXPECT_EQ(names_in(places.destination / "Pellmoor" / "bin"), (std::vector<std::string>{"pellmoor", "pellmoor-link"}));
  EXPECT_EQ(core::files::read_file(places.destination / "Pellmoor" / "bin" / "pellmoor").value_or(""),
            "#!/bin/sh\necho Pellmoor old\n");
}

}  // namespace
}  // namespace belmorix_installer
