// Thinkrel's configuration, tray and window behaviour on the shell's headless
// runner (whose tray is the recording one), beside a stand-in server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/minisign.hpp"
#include "core/shell/permissions.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "knowledge/app_context.hpp"
#include "knowledge/commands.hpp"
#include "knowledge/startup.hpp"
#include "knowledge/tray.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"

namespace thinkrel {
namespace {

using core::json::Json;
using core::os::TrayItem;
using core::testing::eventually;

TEST(ThinkrelAppContext, WhatThePageMayCallOfTheShell) {
  auto table = core::shell::PermissionTable::build(app_context().permissions);
  ASSERT_TRUE(table) << table.error().message();
  struct Case {
    std::string command;
    core::shell::Caller caller;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"plugin:app|version", {"main", true}, true},
      {"plugin:event|listen", {"main", true}, true},
      {"plugin:resources|close", {"main", true}, true},
      {"plugin:window|is_visible", {"main", true}, true},
      {"plugin:autostart|enable", {"main", true}, true},
      {"plugin:autostart|is_enabled", {"main", true}, true},
      {"plugin:dialog|confirm", {"main", true}, true},
      {"plugin:dialog|open", {"main", true}, true},
      {"plugin:updater|download_and_install", {"main", true}, true},
      // Granted, though the Part's set lacks it: an installed update needs it.
      {"plugin:process|restart", {"main", true}, true},
      {"plugin:window|show", {"main", true}, false},
      {"plugin:window|hide", {"main", true}, false},
      {"plugin:window|set_focus", {"main", true}, false},
      {"plugin:window|set_size", {"main", true}, false},
      {"plugin:window|close", {"main", true}, false},
      {"plugin:process|exit", {"main", true}, false},
      {"plugin:fs|read_file", {"main", true}, false},
      {"plugin:opener|open_url", {"main", true}, false},
      {"plugin:app|version", {"main", false}, false},  // a page of another origin
      {"plugin:app|version", {"other", true}, false},
      {"get_config", {"main", true}, true},  // the app's own commands need no grant
  };
  for (const auto& c : cases)
    EXPECT_EQ(table->check(c.command, c.caller, Json::object()).has_value(), c.allowed)
        << c.command << " from " << c.caller.window;
}

TEST(ThinkrelAppContext, OneHiddenWindowAndUpdatesVerifiedAgainstItsKey) {
  const auto config = app_context();
  EXPECT_EQ(config.identity.product_name, "Thinkrel");
  EXPECT_EQ(config.identity.version, "1.1.1");
  EXPECT_EQ(config.identity.identifier, "com.tindleworks.thinkrel");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.size.width, 1050);
  EXPECT_EQ(w.size.height, 680);
  ASSERT_TRUE(w.min_size);
  EXPECT_EQ(w.min_size->width, 720);
  EXPECT_EQ(w.min_size->height, 500);
  EXPECT_FALSE(w.max_size);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_TRUE(w.drag_drop);
  ASSERT_TRUE(config.updater);
  EXPECT_EQ(config.updater->pubkey.size(), 152u);
  EXPECT_TRUE(core::shell::minisign::public_key_from_base64(config.updater->pubkey));
  EXPECT_TRUE(config.updater->endpoints.empty());  // no update service in this build
}

class ThinkrelTray : public ::testing::Test {
 protected:
  // Runs the setup in a headless application, then `steps` on its main
  // thread; answers run()'s result.
  core::Result<int> run(const std::function<void(core::shell::Application&, core::os::RecordingTray&)>& steps) {
    core::shell::CommandRegistry registry;
    if (auto added = register_commands(registry, app_); !added) return std::unexpected(added.error());
    core::shell::Application application(app_context(), std::move(registry));
    application.on_close_requested(core::shell::hide_on_close);
    application.on_exit([this] { sidecar_.stop(); });
    application.on_setup([&](core::shell::Application& a) -> core::Status {
      if (auto s = setup(a, app_); !s) return s;
      a.main_thread().post([&] { steps(a, dynamic_cast<core::os::RecordingTray&>(a.tray())); });
      return {};
    });
    return application.run({"thinkrel", "--headless"});
  }

  core::testing::IsolatedEnv env_;
  core::testing::ScopedEnvVar no_port_{"PORT", std::nullopt};
  sidecar_kit::testing::StandInServer server_{"thinkrel-server"};
  const sidecar_kit::Profile& profile_ = sidecar_kit::thinkrel_profile();
  // Every wait passes at once: the restart's pause is noted, not waited out.
  core::testing::StepSleeper sleeper_{100};
  sidecar_kit::sidecar::Sidecar sidecar_{{.profile = &profile_, .program_dir = server_.dir(), .sleeper = &sleeper_}};
  const App app_{profile_, sidecar_};
};

TEST_F(ThinkrelTray, ItsMenuOpensTheHiddenWindowRestartsTheServerAndQuits) {
  bool quit_asked = false;
  auto status = run([&](core::shell::Application& app, core::os::RecordingTray& tray) {
    EXPECT_EQ(tray.items(), (std::vector<TrayItem>{{"open", "Open Thinkrel", true},
                                                   {"restart", "Restart Server", true},
                                                   TrayItem::separator(),
                                                   {"quit", "Quit", true}}));
    EXPECT_EQ(tray.tooltip(), "Thinkrel");
    ASSERT_TRUE(tray.icon());
    EXPECT_EQ(*tray.icon(), tray::icon_png());
    EXPECT_TRUE(core::os::is_png(*tray.icon()));
    EXPECT_TRUE(tray.icon_is_template());
    // The server was started by the setup, after the tray.
    ASSERT_TRUE(eventually([&] { return server_.alive().size() == 1; }));
    const pid_t first = server_.alive()[0];

    auto* window = app.window(kMainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->is_visible());  // created hidden
    EXPECT_TRUE(tray.choose("open"));
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->is_focused());
    // Closing only hides; the menu brings the same window back.
    EXPECT_EQ(core::shell::hide_on_close(*window), core::shell::CloseVerdict::keep);
    EXPECT_FALSE(window->is_visible());
    EXPECT_EQ(app.window(kMainWindow), window);
    EXPECT_TRUE(tray.choose("open"));
    EXPECT_TRUE(window->is_visible());

    // The restart runs beside the main thread: one new server, the old one gone.
    EXPECT_TRUE(tray.choose("restart"));
    EXPECT_TRUE(eventually([&] { return server_.pids().size() == 2 && server_.alive().size() == 1; }));
    EXPECT_NE(server_.alive(), std::vector<pid_t>{first});
    EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(800)});

    quit_asked = tray.choose("quit");
    // Quit stops the server before the application ends.
    EXPECT_TRUE(server_.alive().empty() || eventually([&] { return server_.alive().empty(); }));
  });
  ASSERT_TRUE(status) << status.error().chain();
  EXPECT_TRUE(quit_asked);
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(server_.alive().empty());
  EXPECT_EQ(server_.pids().size(), 2u);
}

// The five local commands answer on the main thread; every other is a task,
// the six that restart the server among them, so none holds the main loop
// through the restart's pause.
TEST_F(ThinkrelTray, TheTableOfTwentyFourCommandsAndWhereEachRuns) {
  core::shell::CommandRegistry registry;
  ASSERT_TRUE(register_commands(registry, app_));
  const std::vector<std::string> now = {"get_config", "get_server_info", "get_client_config_path",
                                        "get_pellmoor_config", "get_hub_config_path"};
  const std::vector<std::string> tasks = {
      "list_documents", "get_document", "delete_document", "upload_files", "import_git", "scan_inbox",
      "search_knowledge", "get_tags", "get_stats", "get_projects", "get_health", "save_config", "restart_server",
      "rotate_credentials", "save_pellmoor_config", "clear_pellmoor_config", "reimport_pellmoor_config",
      "check_pellmoor_health", "get_hub_recent_events"};
  EXPECT_EQ(now.size() + tasks.size(), 24u);
  using core::shell::RunOn;
  for (const auto& [names, where] : {std::pair{now, RunOn::main_thread}, std::pair{tasks, RunOn::task}})
    for (const auto& name : names) {
      const auto* command = registry.find(name);
      ASSERT_NE(command, nullptr) << name;
      EXPECT_EQ(command->run_on, where) << name;
    }
  for (const char* name : {"Get_Config", "GET_HEALTH", "get_config ", "getConfig"})
    EXPECT_EQ(registry.find(name), nullptr) << name;
}

}  // namespace
}  // namespace thinkrel
