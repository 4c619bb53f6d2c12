// The runner as a real process: shell_demo started headless, reached through
// its printed address with curl.

#include <gtest/gtest.h>

#include <regex>

#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using core::testing::ChildProcess;

// What a test needs to call the running application: where it listens and the token that goes with
// each call.
struct Launched {
  std::string base;   // "http://127.0.0.1:<port>"
  std::string token;
};

// Reads the window's line: "ui main http://127.0.0.1:<port>/index.html#token=<token>".
std::optional<Launched> read_ui_line(ChildProcess& app) {
  auto line = app.line();
  // No line gives an empty result without a recorded failure, so the caller has to assert on it; a
  // line of the wrong form is also recorded here.
  if (!line) return std::nullopt;
  // The port can be any number, as it is read from the line; the token must be at least 32
  // lowercase hex digits.
  static const std::regex form(R"(ui main (http://127\.0\.0\.1:[0-9]+)/index\.html#token=([0-9a-f]{32,}))");
  std::smatch m;
  if (!std::regex_match(*line, m, form)) {
    ADD_FAILURE() << "unexpected line: " << *line;
    return std::nullopt;
  }
  return Launched{m[1], m[2]};
}

core::testing::IpcReply call(const Launched& app, const std::string& command, const std::string& body) {
  return core::testing::post_ipc(app.base, app.token, command, body);
}

class HeadlessApp : public ::testing::Test {
 protected:
  // A member of the fixture, so each test gets an isolated environment of its own, made before its
  // processes start and kept until the test ends.
  core::testing::IsolatedEnv env_;
};

TEST_F(HeadlessApp, ServesCommandsWithThePermissionTableAndQuitsOnSigterm) {
  ChildProcess app({SHELL_DEMO, "--headless"});
  ASSERT_TRUE(app.started());
  auto launched = read_ui_line(app);
  ASSERT_TRUE(launched);

  struct Case {
    std::string command, body;
    int status;
    std::string reply;
  };
  // Run in order against one process. The two ticks must answer 1 and then 2, so another tick
  // placed before them would shift their replies. The replies are compared as exact text,
  // including the wording of errors.
  const std::vector<Case> cases = {
      {"echo", R"({"text":"héllo \"there\""})", 200, R"("héllo \"there\"")"},
      {"echo", "{}", 400, R"({"error":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      {"tick", "", 200, "1"},
      {"tick", "", 200, "2"},
      {"plugin:app|version", "", 200, R"("0.1.0")"},
      {"plugin:app|name", "", 200, R"("Shell Demo")"},
      // Nothing is on screen headless until the application shows it.
      {"plugin:window|is_visible", "{}", 200, "false"},
      {"plugin:window|hide", R"({"label":"main"})", 200, "null"},
      {"plugin:window|title", "{}", 200, R"("Shell Demo")"},
      {"plugin:window|set_size", R"({"value":{"width":800,"height":600}})", 400,
       R"({"error":"Command plugin:window|set_size not allowed by ACL"})"},
      {"plugin:window|show", "{}", 400, R"({"error":"Command plugin:window|show not allowed by ACL"})"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", 400,
       R"({"error":"Command plugin:opener|open_url not allowed by ACL"})"},
      {"plugin:dialog|open", "{}", 400, R"({"error":"Command plugin:dialog|open not allowed by ACL"})"},
      {"nothing", "{}", 400, R"({"error":"command nothing not found"})"},
  };
  // Expectations rather than assertions, so one wrong reply does not hide the cases after it.
  for (const auto& c : cases) {
    auto r = call(*launched, c.command, c.body);
    EXPECT_EQ(r.status, c.status) << c.command << " " << c.body;
    EXPECT_EQ(r.body, c.reply) << c.command << " " << c.body;
  }

  // Headless, the desktop toolkit and its libraries are never loaded.
  for (const char* library : {"belmorix_toolkit", "libgtk-3", "libwebkit2gtk", "libnotify"})
    EXPECT_FALSE(app.maps(library)) << library;

  // The signal has to lead to an orderly end: exit status 0, not death by the signal.
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

TEST_F(HeadlessApp, ASecondLaunchHandsOverItsArgumentsAndEnds) {
  ChildProcess first({SHELL_DEMO, "--headless"});
  // Waiting for this line makes sure the first instance is up before the second starts.
  auto launched = read_ui_line(first);
  ASSERT_TRUE(launched);
  // The starting point for the check further down, which expects true once the second launch has
  // been handed over.
  EXPECT_EQ(call(*launched, "plugin:window|is_visible", "{}").body, "false");

  ChildProcess second({SHELL_DEMO, "--headless", "open", "two words"});
  EXPECT_EQ(second.wait(), 0);
  // The process has already ended here, so the short wait only has to show that it printed
  // nothing.
  EXPECT_EQ(second.line(std::chrono::milliseconds(200)), std::nullopt) << "the second launch served a window";

  // The window's line was read above, so this is the next one: the second launch's whole argument
  // vector, program path included, with "two words" still a single argument.
  EXPECT_EQ(first.line(), R"(launch [")" SHELL_DEMO R"(","--headless","open","two words"])");
  // The demo's hook shows its window; the first instance still serves.
  EXPECT_EQ(call(*launched, "plugin:window|is_visible", "{}").body, "true");
  // SIGINT here and SIGTERM in the other tests, so both signals are seen to end the process with
  // status 0.
  first.signal(SIGINT);
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(HeadlessApp, ARefusedExitLeavesTheProcessRunning) {
  ChildProcess app({SHELL_DEMO, "--headless"});
  auto launched = read_ui_line(app);
  ASSERT_TRUE(launched);
  // The demo's table does not grant it, so the refusal comes first.
  EXPECT_EQ(call(*launched, "plugin:process|exit", R"({"code":3})").status, 400);
  // An empty result means the process was still running after 300 milliseconds; had the exit gone
  // through, a status would be returned.
  EXPECT_EQ(app.wait(std::chrono::milliseconds(300)), std::nullopt) << "a refused exit ended the process";
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

}  // namespace
}  // namespace core::shell
