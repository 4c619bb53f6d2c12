// belmorix-installer --headless as a user runs it, in mount and network
// namespaces of its own: the stand-in npx is mounted over /usr/local/bin,
// the first folder the install looks in, so the machine's own npx is never
// reached, and the installed hub can take its fixed ports.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/temp_env.hpp"
#include "installer/tests/installer_fixture.hpp"
#include "installer/tests/npx_namespace.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;
using core::testing::ChildProcess;
using core::testing::Stderr;

struct Outcome {
  int exit_code;
  std::vector<std::string> lines;
};

Outcome run_headless(const fs::path& installer) {
  auto out = core::testing::run_command({installer.string(), "--headless"});
  Outcome run{out.exit_code, {}};
  std::istringstream lines(out.out);
  for (std::string l; std::getline(lines, l);) run.lines.push_back(l);
  return run;
}

// The lines of a run through `dirs_present` (by application directory),
// ending at the first one missing.
std::vector<std::string> expected_lines(const std::function<bool(const AppEntry&)>& present, bool command_ok) {
  std::vector<std::string> lines;
  const auto& all = AppEntry::all();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const AppEntry& e = all[i];
    if (!e.filename && !e.install_command) {
      lines.push_back("status " + e.name + " done");
      continue;
    }
    lines.push_back("state installing " + e.name + " " + std::to_string(i));
    lines.push_back("status " + e.name + " installing");
    const bool ok = e.filename ? present(e) : command_ok;
    lines.push_back("status " + e.name + (ok ? " done" : " failed"));
    if (!ok) return lines;
  }
  lines.push_back("state done");
  return lines;
}

class Headless : public ::testing::Test {
 protected:
  core::testing::IsolatedEnv env_;
  fs::path apps() const { return env_.data_home() / "belmorix" / "apps"; }
  // The installer with small application directories, so that every entry is there.
  fs::path small_package() const {
    const fs::path package = env_.root() / "package";
    fs::create_directories(package / "bin");
    fs::copy_file(fs::path(INSTALLER_PACKAGE) / "bin" / "belmorix-installer", package / "bin" / "belmorix-installer");
    for (const auto& dir : app_dirs()) make_app_dir(package / "resources" / "Apps", dir);
    return package;
  }
};

TEST_F(Headless, ThePackageAsBuiltInstallsAndTheHubRunsFromItsNewPlace) {
  const fs::path package = INSTALLER_PACKAGE;
  auto present = [&](const AppEntry& e) { return fs::is_directory(package / "resources" / "Apps" / *e.filename); };
  ASSERT_TRUE(present(AppEntry::all()[0])) << "the package holds no Pellmoor";
  const fs::path log = env_.root() / "npx.log";
  core::testing::ScopedEnvVar record("FAKE_NPX_LOG", log.string());

  Outcome run = run_headless(package / "bin" / "belmorix-installer");
  std::vector<std::string> expected = expected_lines(present, true);
  const bool complete = expected.back() == "state done";
  EXPECT_EQ(run.exit_code, complete ? 0 : 1);
  ASSERT_FALSE(run.lines.empty());
  if (!complete) {
    // The text after the failed entry's name is the copy's own error.
    EXPECT_TRUE(run.lines.back().starts_with("state failed Failed to install ")) << run.lines.back();
    run.lines.pop_back();
  }
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(fs::exists(log), complete);
  if (complete) {
    EXPECT_NE(core::files::read_file(log).value_or("").find("run /usr/local/bin/npx\n"), std::string::npos);
  }

  // Every installed app is in the menu; the hub starts from ~/.local/bin.
  for (const auto& e : AppEntry::all())
    if (e.filename && fs::exists(apps() / *e.filename / "app.desktop")) {
      std::string program = *e.filename;
      for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(fs::exists(env_.data_home() / "applications" / ("belmorix-" + program + ".desktop"))) << program;
    }
  ChildProcess hub({(env_.home() / ".local" / "bin" / "pellmoor").string(), "--headless"});
  ASSERT_TRUE(hub.started());
  std::optional<std::string> line;
  while ((line = hub.line(std::chrono::seconds(20))) && !line->starts_with("ui main ")) {
  }
  ASSERT_TRUE(line) << "the installed hub printed no ui line";
  EXPECT_TRUE(line->starts_with("ui main http://127.0.0.1:")) << *line;
  EXPECT_TRUE(hub.maps((apps() / "Pellmoor" / "bin" / "pellmoor").string()));
  // (Ended with its process group as the test ends.)
}

TEST_F(Headless, TheWorkflowPackageIsInstalledWithTheNpxOfTheFirstFolder) {
  const fs::path package = small_package();
  const fs::path log = env_.root() / "npx.log";
  core::testing::ScopedEnvVar record("FAKE_NPX_LOG", log.string());
  core::testing::ScopedEnvVar path("PATH", "/usr/bin:/bin:/work/tools");

  struct Case {
    const char* exit_status;
    int exit_code;
    std::string last;
  };
  for (const auto& c : {Case{"0", 0, "state done"},
                        Case{"7", 1,
                             "state failed Failed to install Belmorix Quorvex. Install Node.js and run: npx "
                             "belmorix-quorvex@latest --claude --global"}}) {
    fs::remove(log);
    core::testing::ScopedEnvVar status("FAKE_NPX_EXIT", c.exit_status);
    Outcome run = run_headless(package / "bin" / "belmorix-installer");
    EXPECT_EQ(run.exit_code, c.exit_code);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), c.last);
    EXPECT_EQ(core::files::read_file(log).value_or(""),
              "run /usr/local/bin/npx\nargs --yes belmorix-quorvex@latest --claude --global --yes\n"
              "path /usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/bin:/bin:/work/tools\n");
  }
}

// The installer ended while npx runs, by SIGTERM or SIGKILL: npx and the
// child it started go with it.
TEST_F(Headless, NothingTheCommandStartedOutlivesTheInstaller) {
  const fs::path package = small_package();
  const fs::path log = env_.root() / "npx.log", hold = env_.root() / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);  // nobody writes: npx waits for ever
  core::testing::ScopedEnvVar record("FAKE_NPX_LOG", log.string());
  core::testing::ScopedEnvVar held("FAKE_NPX_HOLD", hold.string());
  core::testing::ScopedEnvVar child("FAKE_NPX_CHILD", "1");
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    fs::remove(log);
    ChildProcess installer({(package / "bin" / "belmorix-installer").string(), "--headless"});
    ASSERT_TRUE(installer.started());
    pid_t npx = 0, its_child = 0;
    ASSERT_TRUE(core::testing::eventually([&] {
      std::istringstream lines(core::files::read_file(log).value_or(""));
      for (std::string l; std::getline(lines, l);)
        if (std::sscanf(l.c_str(), "pids %d %d", &npx, &its_child) == 2) return true;
      return false;
    }));
    installer.signal(sig);
    EXPECT_FALSE(installer.wait(std::chrono::seconds(10)).has_value());  // ended by the signal
    EXPECT_TRUE(core::testing::dies(npx)) << "npx " << npx;
    EXPECT_TRUE(core::testing::dies(its_child)) << "npx's child " << its_child;
  }
}

}  // namespace
}  // namespace belmorix_installer
