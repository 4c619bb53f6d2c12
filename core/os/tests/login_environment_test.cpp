// The login environment with a stand-in systemctl that records its
// arguments: the file environment.d keeps, and what the session is told.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "core/base/files.hpp"
#include "core/os/login_env/linux/systemd_login_environment.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own root directory holding the script, its log and the config file. The log
// outlives a single `SystemdLoginEnvironment`, so tests that compare calls case by case must
// remove it in between.
class LoginEnvironmentTest : public ::testing::Test {
 protected:
  // A systemctl that logs its arguments, each in brackets, one call a line,
  // and then runs `then`.
  std::string systemctl(const std::string& then = "exit 0", const std::string& name = "systemctl") {
    const fs::path script = env_.root() / name;
    // The brackets keep argument boundaries visible: `B=two words=and more` passed as one argument
    // logs as `[B=two words=and more]`, while a split one would show several pairs. The final
    // `echo` ends the line for that call.
    const std::string text = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + log_.string() +
                             "'\necho >> '" + log_.string() + "'\n" + then + "\n";
    // The owner's execute bit is needed, as the script is started as a program.
    EXPECT_TRUE(files::write_atomic(script, text, 0700));
    return script.string();
  }

  // A log that was never created reads as no lines, which is how "nothing was run" is recognised.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  fs::path file() const { return env_.root() / "config" / "environment.d" / "60-pellmoor.conf"; }

  core::testing::IsolatedEnv env_;
  // Has to stay below `env_`: members are initialised in declaration order and this one uses its
  // root.
  fs::path log_ = env_.root() / "calls";
};

TEST_F(LoginEnvironmentTest, TheFileHoldsWhatWasSetAndTheSessionIsToldEachChange) {
  struct Step {
    bool set;
    std::string name;
    std::string value;
    // Whether the call should succeed; false marks input that must be refused.
    bool ok = true;
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
    std::optional<std::string> file;  // none: no file
    std::vector<std::string> calls;
  };
  // Replacing keeps the position: after A=1, B and A=3, the A line is still first. The names A and
  // AB catch a removal that matches by prefix. The NUL case passes an explicit length of 4, as the
  // string would otherwise end before the NUL.
  const std::vector<Case> cases = {
      {"a first variable",
       {{true, "PELLMOOR_PORT", "9000"}},
       "PELLMOOR_PORT=9000\n",
       {"[--user][set-environment][PELLMOOR_PORT=9000]"}},
      {"set again: replaced in its place, the others kept",
       {{true, "A", "1"}, {true, "B", "two words=and more"}, {true, "A", "3"}},
       "A=3\nB=\"two words=and more\"\n",
       {"[--user][set-environment][A=1]", "[--user][set-environment][B=two words=and more]",
        "[--user][set-environment][A=3]"}},
      {"an empty value reaches the session only: environment.d skips it",
       {{true, "A", "1"}, {true, "A", ""}},
       "",
       {"[--user][set-environment][A=1]", "[--user][set-environment][A=]"}},
      {"unset takes only its own line; the last one leaves the file empty",
       {{true, "A", "1"}, {true, "AB", "2"}, {false, "A", ""}, {false, "AB", ""}},
       "",
       {"[--user][set-environment][A=1]", "[--user][set-environment][AB=2]", "[--user][unset-environment][A]",
        "[--user][unset-environment][AB]"}},
      {"unset of a variable never set writes no file",
       {{false, "A", ""}},
       std::nullopt,
       {"[--user][unset-environment][A]"}},
      {"what is no variable, or no one line, is refused before anything runs",
       {{true, "", "1", false},
        {true, "1A", "1", false},
        {true, "A-B", "1", false},
        {true, "A=B", "1", false},
        {false, "A B", "", false},
        {true, "A", "two\nlines", false},
        {true, "A", std::string("nul\0", 4), false}},
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    // Every case starts with neither file nor log; removing one that is absent is no error.
    fs::remove(file());
    fs::remove(log_);
    SystemdLoginEnvironment env("pellmoor", systemctl());
    for (const auto& s : c.steps) {
      auto done = s.set ? env.set(s.name, s.value) : env.unset(s.name);
      EXPECT_EQ(done.has_value(), s.ok) << c.what << ": " << s.name;
    }
    // An empty file and no file are different outcomes: the first is left after the last variable
    // goes, the second means nothing was ever written.
    if (c.file) {
      EXPECT_EQ(files::read_file(file()).value_or("<unreadable>"), *c.file) << c.what;
      EXPECT_EQ(core::testing::file_mode(file()), 0600u) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(file())) << c.what;
    }
    // Compares the complete log, so an extra call fails as much as a missing one, and refused
    // steps must have left no trace.
    EXPECT_EQ(calls(), c.calls) << c.what;
  }
}

TEST_F(LoginEnvironmentTest, ASessionThatCannotBeToldStillGetsTheFile) {
  struct Case {
    std::string program;
    std::string error;
  };
  // Three ways to fail: the program runs and exits with 1, it cannot be started, or it never
  // finishes. The texts begin after the program's path, which is put in front when comparing. In
  // the last script `exec` replaces the shell, so the signal reaches `sleep` itself.
  const std::vector<Case> cases = {
      {systemctl("echo 'Failed to connect to bus: No medium found' >&2\nexit 1", "no-bus"),
       " --user set-environment failed: exit status 1: Failed to connect to bus: No medium found"},
      {(env_.root() / "missing").string(),
       " --user set-environment: cannot start " + (env_.root() / "missing").string() + ": No such file or directory"},
      // No bus answers: the time limit ends it.
      {systemctl("exec sleep 30", "hangs"),
       " --user set-environment failed: killed by signal 15 (Terminated) after its time limit"},
  };
  for (const auto& c : cases) {
    fs::remove(file());
    // The 200 ms limit is far below the script's 30 s sleep, so the hanging case can only end in
    // time through the limit.
    SystemdLoginEnvironment env("pellmoor", c.program, 200ms);
    const auto started = std::chrono::steady_clock::now();
    auto done = env.set("A", "1");
    ASSERT_FALSE(done) << c.program;
    EXPECT_EQ(done.error().message(), c.program + c.error);
    // Generous for a slow machine, yet well short of the 30 s a full wait would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The error concerns the running session only; the variable is on disk for the next login.
    EXPECT_EQ(files::read_file(file()).value_or(""), "A=1\n") << c.program;
  }
}

// systemd's own reader of environment.d, where it is installed, as the
// oracle: what a later login gets is exactly what was set.
TEST_F(LoginEnvironmentTest, SystemdReadsEachValueBackAsItWasSet) {
  const std::string generator = "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";
  if (!fs::exists(generator)) GTEST_SKIP() << "systemd's environment.d generator is not installed";
  // Mostly characters that a shell or environment.d treats specially: dollar signs, backslashes,
  // quotes, backticks, a leading hash and outer blanks. Each must come back literally, neither
  // expanded nor trimmed.
  const std::vector<std::string> values = {
      "9000", "/opt/Pellmoor/bin:/usr/bin", "x=y,z", "two words", " blanks around ", "$HOME and $$ and ${X:-y}",
      "back\\slash\\", "\"quoted\"", "it's", "a`id`b", "#not a comment", "ünïcödé", "100%",
  };
  SystemdLoginEnvironment env("pellmoor", systemctl());
  for (size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(env.set("V" + std::to_string(i), values[i]));
  // The generator prints shell assignments; a shell turns them into an environment.
  auto read = core::testing::run_command({"sh", "-c", "set -a; eval \"$(\"$0\")\"; exec env -0", generator});
  ASSERT_EQ(read.exit_code, 0) << read.out;
  // `env -0` ends each entry with a NUL, hence the NUL delimiter below. Splitting at the first
  // equals sign keeps later ones in the value: `V2=x=y,z` gives `V2` and `x=y,z`.
  std::map<std::string, std::string> got;
  std::istringstream entries(read.out);
  for (std::string e; std::getline(entries, e, '\0');)
    if (auto eq = e.find('='); eq != std::string::npos) got[e.substr(0, eq)] = e.substr(eq + 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string name = "V" + std::to_string(i);
    // Tells a variable that is absent from one that arrived empty.
    EXPECT_EQ(got.contains(name) ? got[name] : "<absent>", values[i]) << name;
  }
}

TEST_F(LoginEnvironmentTest, TheFileLivesUnderXdgConfigHomeElseUnderHome) {
  EXPECT_EQ(environment_file("pellmoor").value_or(""), file());
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(environment_file("pellmoor").value_or(""), env_.home() / ".config" / "environment.d" / "60-pellmoor.conf");
  ::unsetenv("HOME");
  // With neither variable to build on there is no path, and the call fails instead of guessing
  // one.
  EXPECT_FALSE(environment_file("pellmoor"));
}

}  // namespace
}  // namespace core::os
