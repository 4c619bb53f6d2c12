// The thinkrel program, copied beside a stand-in server as it ships beside
// the real one, started headless on a home of its own and driven through
// its bridge as the page drives it.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"

namespace {

using core::json::Json;
using core::testing::eventually;
using core::testing::RunningApp;
using Reply = RunningApp::Reply;
using namespace std::chrono_literals;

class ThinkrelExe : public ::testing::Test {
 protected:
  ThinkrelExe() {
    std::filesystem::copy_file(THINKREL_EXE, exe());
    server_.set_mode("env");
  }
  std::filesystem::path exe() const { return server_.dir() / "thinkrel"; }
  std::vector<std::string> headless() const { return {exe().string(), "--headless"}; }
  std::filesystem::path tls() const { return env_.data_home() / "com.thinkrel.app/tls"; }
  // The server started last, once it is up.
  pid_t server_pid() const {
    EXPECT_TRUE(eventually([&] { return !server_.alive().empty(); }));
    return server_.pids().back();
  }
  // Whether server `pid` was started with `entry` in its environment.
  bool started_with(pid_t pid, const std::string& entry) const {
    EXPECT_TRUE(eventually([&] { return !server_.environment_of(pid).empty(); }));
    return std::ranges::count(server_.environment_of(pid), entry) == 1;
  }

  core::testing::IsolatedEnv env_;
  core::testing::ScopedEnvVar no_port_{"PORT", std::nullopt};
  sidecar_kit::testing::StandInServer server_{"thinkrel-server"};
};

TEST_F(ThinkrelExe, StartsWithANewIdentityItsServerAndItsRegistration) {
  {
    RunningApp app(headless());
    EXPECT_TRUE(app.printed("[tls] generating new credentials\xE2\x80\xA6"));
    EXPECT_TRUE(app.printed("[tls] credentials generated at " + tls().string()));
    EXPECT_TRUE(app.printed("[thinkrel] server sidecar started"));
    EXPECT_TRUE(app.printed_starting("Registered Thinkrel MCP server (stdio proxy at "));
    const pid_t server = server_pid();
    EXPECT_TRUE(started_with(server, "PORT=8002"));
    for (const char* file : {"server.crt", "server.key", "token", "client_config.json"})
      EXPECT_EQ(core::testing::file_mode(tls() / file), 0600u) << file;
    auto claude = core::json::try_parse(core::files::read_file(env_.home() / ".claude.json").value_or(""));
    ASSERT_TRUE(claude.has_value());
    EXPECT_EQ((*claude)["mcpServers"]["thinkrel"]["command"], "/usr/bin/python3");
    // SIGTERM ends the app and its server.
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
    EXPECT_TRUE(core::testing::dies(server));
  }
  RunningApp again(headless());
  EXPECT_TRUE(again.printed("[tls] credentials already present, skipping generation"));
  EXPECT_TRUE(again.printed("[thinkrel] server sidecar started"));
}

TEST_F(ThinkrelExe, TheSettingsCommandsAnswerThePageWithTheirArgumentTexts) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  const pid_t first = server_pid();
  struct Case {
    std::string command;
    Json args;
    int status;
    Json body;
  } cases[] = {
      {"save_config", {{"port", 0}}, 0,
       "invalid args `port` for command `save_config`: invalid value: integer `0`, expected a port from 1 to 65535"},
      {"save_config", {{"port", 70000}}, 0, nullptr},
      {"save_config", {{"port", "8100"}}, 0, nullptr},
      {"save_config", {{"port", 8100}, {"serverDir", "/srv/knowledge"}}, 200, nullptr},
      {"restart_server", Json::object(), 200, nullptr},
  };
  for (const auto& c : cases) {
    const Reply r = app.call(c.command, c.args);
    SCOPED_TRACE(c.command + " " + core::json::compact(c.args) + " -> " + core::json::compact(r.body));
    if (c.status == 200) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, c.body);
    } else {
      // A refusal before any step: its text, and nothing written.
      EXPECT_NE(r.status, 200);
      EXPECT_TRUE(r.body.is_object() && r.body["error"].get<std::string>().starts_with("invalid args `port`"));
      if (!c.body.is_null()) {
        EXPECT_EQ(r.body["error"], c.body);
      }
      EXPECT_FALSE(std::filesystem::exists(env_.data_home() / "Thinkrel/config.json"));
    }
  }
  const auto config = core::json::try_parse(core::files::read_file(env_.data_home() / "Thinkrel/config.json").value_or(""));
  EXPECT_EQ(config, (Json{{"port", 8100}, {"server_dir", "/srv/knowledge"}}));
  EXPECT_TRUE(core::testing::dies(first));
  // Two restarts, each leaving its one server, which has the new port.
  ASSERT_TRUE(eventually([&] { return server_.pids().size() == 3 && server_.alive().size() == 1; }));
  EXPECT_TRUE(started_with(server_.alive()[0], "PORT=8100"));
}

// The one run on the real clock: a server that dies at once is started
// again a second later, and SIGTERM during the next back-off ends the app
// without waiting it out.
TEST_F(ThinkrelExe, ADeadServerIsStartedAgainAfterASecondAndAStopCutsTheNextWaitShort) {
  server_.set_mode("exit");
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server exited, scheduling restart in 1000ms (attempt #1)"));
  const auto first_wait = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.printed("[thinkrel] server exited, scheduling restart in 2000ms (attempt #2)"));
  EXPECT_GE(std::chrono::steady_clock::now() - first_wait, 900ms);
  EXPECT_EQ(server_.pids().size(), 2u);
  const auto stopping = std::chrono::steady_clock::now();
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1500ms);
  EXPECT_EQ(server_.pids().size(), 2u);
}

TEST_F(ThinkrelExe, AServerOutlivesNoAppKilledWithSigkill) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  const pid_t server = server_pid();
  app.signal(SIGKILL);
  EXPECT_TRUE(core::testing::dies(server));
}

TEST_F(ThinkrelExe, WithoutItsServerTheAppRunsOnAndSaysWhy) {
  server_.remove_program();
  RunningApp app(headless());
  EXPECT_TRUE(app.printed("[sidecar] start error: No such file or directory (os error 2)"));
  EXPECT_TRUE(app.printed_starting("Registered Thinkrel MCP server"));
  const Reply r = app.call("restart_server");
  EXPECT_NE(r.status, 200);
  EXPECT_EQ(r.body, (Json{{"error", "No such file or directory (os error 2)"}}));
}

// A second launch, with arguments or without, hands over and ends with 0;
// the running app shows its window and starts no second server.
TEST_F(ThinkrelExe, ASecondLaunchShowsTheWindowAndStartsNoSecondServer) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  const pid_t server = server_pid();
  const Json label = {{"label", "main"}};
  EXPECT_EQ(app.call("plugin:window|is_visible", label).body, false);
  for (const auto& argv : {std::vector<std::string>{exe().string(), "--headless"},
                           std::vector<std::string>{exe().string(), "--headless", "notes.md", "--verbose"}}) {
    const auto second = core::testing::run_command(argv);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, "");
  }
  EXPECT_TRUE(eventually([&] { return app.call("plugin:window|is_visible", label).body == true; }));
  EXPECT_EQ(app.call("plugin:window|is_focused", label).body, true);
  EXPECT_EQ(server_.pids(), std::vector<pid_t>{server});
}

// The page gets what its grant holds and an error for the rest; a command
// name is matched exactly.
TEST_F(ThinkrelExe, ThePageIsRefusedWhatItsGrantLacksAndNamesOutsideTheTable) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  struct Case {
    std::string command;
    Json args;
    std::string error;  // empty: answered
  } cases[] = {
      {"plugin:app|version", Json::object(), ""},
      {"plugin:autostart|is_enabled", Json::object(), ""},
      {"get_config", Json::object(), ""},
      {"plugin:window|show", {{"label", "main"}}, "Command plugin:window|show not allowed by ACL"},
      {"plugin:window|set_size", {{"label", "main"}}, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:process|exit", {{"code", 3}}, "Command plugin:process|exit not allowed by ACL"},
      {"Get_Config", Json::object(), "command Get_Config not found"},
      {"get_configs", Json::object(), "command get_configs not found"},
  };
  for (const auto& c : cases) {
    const Reply r = app.call(c.command, c.args);
    SCOPED_TRACE(c.command + " -> " + core::json::compact(r.body));
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 200);
    } else {
      EXPECT_NE(r.status, 200);
      EXPECT_EQ(r.body, (Json{{"error", c.error}}));
    }
  }
  EXPECT_EQ(app.call("plugin:app|version").body, "1.1.1");
}

// SIGTERM while restart_server waits out its pause: the app ends with 0 and
// the server that the restart then starts does not outlive it.
TEST_F(ThinkrelExe, SigtermDuringARestartLeavesNoServer) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  const pid_t first = server_pid();
  std::thread restart([&] { app.call("restart_server"); });
  ASSERT_TRUE(core::testing::dies(first));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
  restart.join();
  EXPECT_TRUE(eventually([&] { return server_.alive().empty(); }));
}

// Launch at login is the desktop's autostart entry, switched by the page.
TEST_F(ThinkrelExe, LaunchAtLoginIsAnAutostartEntryThePageSwitches) {
  RunningApp app(headless());
  ASSERT_TRUE(app.printed("[thinkrel] server sidecar started"));
  const auto entry = env_.root() / "config/autostart/com.tindleworks.thinkrel.desktop";
  EXPECT_EQ(app.call("plugin:autostart|is_enabled").body, false);
  EXPECT_EQ(app.call("plugin:autostart|enable").status, 200);
  EXPECT_EQ(app.call("plugin:autostart|is_enabled").body, true);
  const auto text = core::files::read_file(entry).value_or("");
  EXPECT_NE(text.find("Exec="), std::string::npos) << text;
  EXPECT_NE(text.find("thinkrel"), std::string::npos) << text;
  EXPECT_EQ(app.call("plugin:autostart|disable").status, 200);
  EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace
