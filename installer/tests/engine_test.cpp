// The install engine on temporary folders: the order of its changes, what it
// copies and where, each way it fails, and a second run after a failure.

#include <gtest/gtest.h>

#include "core/testing/temp_env.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;
using core::testing::TempDir;

// Expected both when npx is not found and when it ends badly. The command shown to the user leaves
// out the two --yes arguments that the installer itself passes.
const std::string kNpxFailure =
    "Failed to install Belmorix Quorvex. Install Node.js and run: npx belmorix-quorvex@latest --claude --global";

// A package with all application directories, a search folder holding npx, and a loop and runner
// under the test's control. The members are public because the `arrange` functions of the failure
// cases change them from outside the class.
class Engine : public ::testing::Test {
 public:
  void SetUp() override {
    for (const auto& dir : app_dirs()) make_app_dir(apps(), dir);
    fs::create_directories(search() / "a");
    // An empty file will do: the lookup goes by the name alone, and the recording runner stands in
    // for running it.
    write(search() / "a" / "npx", "");
  }
  fs::path apps() const { return temp_.path() / "resources" / "Apps"; }
  fs::path search() const { return temp_.path() / "search"; }
  // Built anew on each call, so `without_resources_` counts only if it is set before the manager
  // is given its places.
  InstallPlaces places() const {
    InstallPlaces p = places_under(temp_.path(), {search() / "a"});
    if (without_resources_) p.resource_dir.reset();
    return p;
  }
  fs::path installed(const std::string& dir) const { return places().destination / dir; }

  // One run to its end.
  void install(InstallManager& manager) {
    // The manager does its work in tasks of the loop, so the run reaches its end only once
    // loop_.run() has served them.
    manager.install();
    loop_.run();
  }

  TempDir temp_;
  bool without_resources_ = false;
  ManualLoop loop_;
  RecordingRunner runner_;
};

TEST_F(Engine, ARunInstallsEveryEntryInOrderAndPausesAfterEachCopy) {
  InstallManager manager(places(), loop_, runner_);
  ChangeLog log;
  log.attach(manager);
  install(manager);

  std::vector<std::string> expected;
  // The three lines of an entry with a step of its own. `index` is the place in the catalogue, not
  // a count of steps: Graphwick holds place 2 without a step, so Tessaly's 1 is followed by
  // Murmelle's 3.
  auto entry = [&](const std::string& name, int index) {
    expected.push_back("state installing " + name + " " + std::to_string(index));
    expected.push_back("status " + name + " installing");
    expected.push_back("status " + name + " done");
  };
  entry("Pellmoor", 0);
  entry("Tessaly", 1);
  expected.push_back("status Graphwick done");  // while the state still names Tessaly
  entry("Murmelle", 3);
  entry("Lockmere", 4);
  entry("Neurovel", 5);
  entry("Thinkrel", 6);
  entry("Belmorix Quorvex", 7);
  expected.push_back("state done");
  EXPECT_EQ(log.lines, expected);
  // One pause for each of the six copied directories; Graphwick and the command add none.
  EXPECT_EQ(loop_.pauses(), std::vector<std::chrono::milliseconds>(6, kPauseAfterCopy));

  ASSERT_EQ(runner_.runs.size(), 1u);
  EXPECT_EQ(runner_.runs[0].program, search() / "a" / "npx");
  EXPECT_EQ(runner_.runs[0].args,
            (std::vector<std::string>{"--yes", "belmorix-quorvex@latest", "--claude", "--global", "--yes"}));
  for (const auto& dir : app_dirs()) EXPECT_TRUE(fs::is_regular_file(installed(dir) / "app.desktop")) << dir;
}

TEST_F(Engine, ACopyKeepsModesAndLinksAndTheAppBecomesReachableFromTheDesktop) {
  // Set by hand, so that 0750 on the installed program shows the mode was taken from the source
  // file.
  fs::permissions(apps() / "Lockmere" / "bin" / "lockmere", fs::perms(0750));
  InstallManager manager(places(), loop_, runner_);
  install(manager);
  ASSERT_EQ(manager.state(), InstallState::done());

  const fs::path app = installed("Lockmere");
  EXPECT_EQ(core::testing::file_mode(app / "bin" / "lockmere"), 0750u);
  EXPECT_EQ(core::testing::file_mode(app / "bin"), 0755u);
  // The link stays a link with its relative target, so it leads to the program copied beside it
  // and not back into the package.
  ASSERT_TRUE(fs::is_symlink(app / "bin" / "lockmere-link"));
  EXPECT_EQ(fs::read_symlink(app / "bin" / "lockmere-link"), "lockmere");

  const InstallPlaces p = places();
  EXPECT_EQ(fs::read_symlink(p.bin_dir / "lockmere"), app / "bin" / "lockmere");
  EXPECT_EQ(core::files::read_file(p.icons_dir / "belmorix-lockmere.png").value_or(""), tiny_png());
  auto entry = core::files::read_file(p.applications_dir / "belmorix-lockmere.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, "[Desktop Entry]\nType=Application\nName=Lockmere\nComment=Lockmere for tests\nExec=" +
                        (app / "bin" / "lockmere").string() + "\nIcon=" + (p.icons_dir / "belmorix-lockmere.png").string() +
                        "\nCategories=Utility;\n");
}

TEST_F(Engine, AnOlderInstallIsReplacedWhole) {
  make_app_dir(places().destination, "Pellmoor", "old");
  // The new package has no such file. Copying over the old folder would leave it there, so its
  // absence shows that the folder was replaced.
  write(installed("Pellmoor") / "left-over", "from the old version");
  InstallManager manager(places(), loop_, runner_);
  install(manager);
  ASSERT_EQ(manager.state(), InstallState::done());
  EXPECT_FALSE(fs::exists(installed("Pellmoor") / "left-over"));
  EXPECT_EQ(core::files::read_file(installed("Pellmoor") / "bin" / "pellmoor").value_or(""),
            "#!/bin/sh\necho Pellmoor v1\n");
  // Nothing of the copy's hidden working folders stays behind.
  std::vector<std::string> names;
  // The iterator also lists hidden names, so a forgotten working folder would show up here. Its
  // order is unspecified, hence the sort.
  for (const auto& e : fs::directory_iterator(places().destination)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Lockmere", "Murmelle", "Neurovel", "Pellmoor", "Tessaly", "Thinkrel"}));
}

// Each way a run fails: the message, the failed entry, and the entries after it.
struct FailureCase {
  const char* name;
  std::function<void(Engine&)> arrange;  // spoils the setup
  bool command_result;
  std::string message;  // the whole text, or with `partly` its start
  bool partly;
  // In catalogue order, one for each of the eight entries.
  std::vector<AppInstallStatus> statuses;
  // Tells a command that was never found (0) from one that ran and failed (1), as both give the
  // same message.
  std::size_t commands_run;
};

class EngineFailures : public Engine, public ::testing::WithParamInterface<FailureCase> {};

using S = AppInstallStatus;

// Entries before the failure stay done and those after it stay pending. Without Murmelle, entry 3,
// the first three are done, Graphwick among them, and the last four pending. Without a resource
// folder the run fails before any entry starts, so all eight stay pending and none is marked
// failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailures,
    ::testing::Values(
        FailureCase{"NoResourceFolder", [](Engine& e) { e.without_resources_ = true; }, true,
                    "Cannot locate bundled apps.", false, std::vector<S>(8, S::pending), 0},
        FailureCase{"MissingApplicationDirectory",
                    [](Engine& e) { fs::remove_all(e.apps() / "Murmelle"); },
                    true,
                    "Failed to install Murmelle: cannot read ",
                    true,
                    {S::done, S::done, S::done, S::failed, S::pending, S::pending, S::pending, S::pending},
                    0},
        FailureCase{"DirectoryWithoutDesktopEntry",
                    [](Engine& e) { fs::remove(e.apps() / "Neurovel" / "app.desktop"); },
                    true,
                    "Failed to install Neurovel: no app.desktop in ",
                    true,
                    {S::done, S::done, S::done, S::done, S::done, S::failed, S::pending, S::pending},
                    0},
        FailureCase{"CommandInNoSearchFolder",
                    [](Engine& e) { fs::remove(e.search() / "a" / "npx"); },
                    true,
                    kNpxFailure,
                    false,
                    {S::done, S::done, S::done, S::done, S::done, S::done, S::done, S::failed},
                    0},
        FailureCase{"CommandEndsBadly", [](Engine&) {}, false, kNpxFailure, false,
                    {S::done, S::done, S::done, S::done, S::done, S::done, S::done, S::failed}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EngineFailures, StopAtTheFailureWithItsText) {
  const FailureCase& c = GetParam();
  // Has to come before places() is called below, which reads the `without_resources_` flag that a
  // case may set.
  c.arrange(*this);
  runner_.result = c.command_result;
  InstallManager manager(places(), loop_, runner_);
  install(manager);

  ASSERT_EQ(manager.state().kind(), InstallState::Kind::failed);
  if (c.partly)
    EXPECT_TRUE(manager.state().message().starts_with(c.message)) << manager.state().message();
  else
    EXPECT_EQ(manager.state().message(), c.message);
  std::vector<S> statuses;
  // Read through apps() to get catalogue order; the status map is keyed by random ids, so its own
  // order would say nothing.
  for (const auto& entry : manager.apps()) statuses.push_back(manager.status_of(entry));
  EXPECT_EQ(statuses, c.statuses);
  EXPECT_EQ(runner_.runs.size(), c.commands_run);
}

TEST_F(Engine, ASecondRunAfterAFailureCopiesEverythingAgain) {
  // Lockmere is entry 4, so the first run has already copied Pellmoor, Tessaly and Murmelle when
  // it fails.
  fs::rename(apps() / "Lockmere", temp_.path() / "Lockmere");
  InstallManager manager(places(), loop_, runner_);
  install(manager);
  ASSERT_EQ(manager.state().kind(), InstallState::Kind::failed);
  // A mark inside an application that is already done. It is gone after the second run only if
  // that directory was copied again and not skipped.
  write(installed("Pellmoor") / "touched", "after the first run");

  fs::rename(temp_.path() / "Lockmere", apps() / "Lockmere");
  ChangeLog log;
  // Attached after the first run, so the log's first line is the second run's first change.
  log.attach(manager);
  install(manager);
  EXPECT_EQ(manager.state(), InstallState::done());
  EXPECT_EQ(log.lines.front(), "state installing Pellmoor 0");
  EXPECT_FALSE(fs::exists(installed("Pellmoor") / "touched"));
  for (const auto& entry : manager.apps()) EXPECT_EQ(manager.status_of(entry), S::done) << entry.name;
}

TEST_F(Engine, TheCommandGetsTheSearchFoldersBeforeTheInstallersOwnPath) {
  struct Case {
    std::optional<std::string> own;
    std::string expected;
  };
  // The four fixed folders lead the value even though these places search only the test's own
  // folder. With PATH unset the installer's part is empty and the value ends in a colon.
  for (const auto& c : {Case{"/home/u/bin:/usr/bin", "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/home/u/bin:/usr/bin"},
                        Case{std::nullopt, "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"}}) {
    // Set before the install and put back at the end of each round, so the cases do not affect one
    // another.
    core::testing::ScopedEnvVar path("PATH", c.own);
    RecordingRunner runner;
    InstallManager manager(places(), loop_, runner);
    install(manager);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].path_value, c.expected);
  }
}

TEST(CommandLookup, TakesTheFirstFolderThatHoldsAnythingByThatName) {
  TempDir temp;
  const fs::path a = temp.path() / "a", b = temp.path() / "b", c = temp.path() / "c";
  struct Case {
    std::vector<fs::path> holding;
    std::optional<fs::path> found;
  };
  // With npx in both a and b the one in a wins, by the order of the folders searched. With b and c
  // it is b, and with c alone nothing is found.
  for (const auto& k : {Case{{b}, b / "npx"}, Case{{a, b}, a / "npx"}, Case{{c}, std::nullopt},
                        Case{{b, c}, b / "npx"}, Case{{}, std::nullopt}}) {
    // Cleared for each case, so a folder that is not listed does not exist at all and the lookup
    // has to pass over it.
    for (const auto& dir : {a, b, c}) fs::remove_all(dir);
    // Plain files that are not executable count; in c a link to nothing does not.
    for (const auto& dir : k.holding) {
      fs::create_directories(dir);
      if (dir == c)
        fs::create_symlink("nowhere", dir / "npx");
      else
        write(dir / "npx", "", 0644);
    }
    EXPECT_EQ(find_command("npx", {a, b, c}), k.found);
  }
}

}  // namespace
}  // namespace belmorix_installer
