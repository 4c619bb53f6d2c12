// The runner in this process, headless: the setup hook, the tray's menu
// reaching the application, quitting with a code, a failing start.

#include <gtest/gtest.h>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

AppConfig small_app() {
  AppConfig c;
  c.identity = {"Runner Test", "1.2.3", "com.tindleworks.runner-test", "runner-test", "", {}};
  WindowConfig w;
  w.label = "main";
  c.windows.push_back(w);
  return c;
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the image";

class Runner : public ::testing::Test {
 protected:
  core::testing::IsolatedEnv env_;
};

TEST_F(Runner, TrayItemsReachTheApplicationAndQuitEndsWithItsCode) {
  Application app(small_app(), {});
  std::vector<std::string> chosen;
  std::vector<bool> answered;
  app.on_setup([&](Application& a) -> Status {
    EXPECT_TRUE(a.headless());
    os::Tray& tray = a.tray();
    if (auto icon = tray.set_icon(kPng); !icon) return icon;
    tray.set_menu({{"show", "Show"}, os::TrayItem::separator(), {"off", "Disabled", false}, {"quit", "Quit"}});
    tray.on_item([&](const std::string& id) {
      chosen.push_back(id);
      if (id == "show") a.window("main")->show();
      if (id == "quit") a.quit(7);
    });
    // Chosen from the main loop, as a desktop's menu would be.
    a.main_thread().post([&a, &answered] {
      auto& fake = dynamic_cast<os::RecordingTray&>(a.tray());
      for (const char* id : {"nothing", "", "off", "show", "quit"}) answered.push_back(fake.choose(id));
    });
    return {};
  });
  auto code = app.run({"runner", "--headless"});
  ASSERT_TRUE(code) << code.error().chain();
  EXPECT_EQ(*code, 7);
  EXPECT_EQ(chosen, (std::vector<std::string>{"show", "quit"}));
  EXPECT_EQ(answered, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(Runner, ATrayIconMustBeAPng) {
  os::RecordingTray tray;
  EXPECT_FALSE(tray.set_icon("GIF89a"));
  EXPECT_FALSE(tray.icon());
  EXPECT_TRUE(tray.set_icon(kPng));
  EXPECT_EQ(tray.icon(), kPng);
}

TEST_F(Runner, AFailingSetupEndsTheRunWithItsError) {
  Application app(small_app(), {});
  app.on_setup([](Application&) -> Status { return fail("tray icon"); });
  auto code = app.run({"runner", "--headless"});
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().chain(), "setup: tray icon");
}

TEST_F(Runner, ConfigurationFaultsStopTheStart) {
  struct Case {
    std::string name;
    AppConfig config;
    CommandRegistry commands;
    std::string error;
  };
  std::vector<Case> cases;
  {
    AppConfig c = small_app();
    c.permissions.capabilities.push_back({"default", {"main"}, {"core:window:nothing"}});
    cases.push_back({"unknown permission", c, {}, "permissions: capability default: unknown permission core:window:nothing"});
  }
  {
    CommandRegistry r;
    (void)r.add("plugin:app|version", RunOn::task, [](const Args&) -> CommandResult { return "mine"; });
    cases.push_back({"a shell command's name taken", small_app(), std::move(r),
                     "shell commands: command plugin:app|version is registered twice"});
  }
  for (auto& c : cases) {
    Application app(c.config, std::move(c.commands));
    bool setup_ran = false;
    app.on_setup([&](Application&) -> Status {
      setup_ran = true;
      return {};
    });
    auto code = app.run({"runner", "--headless"});
    ASSERT_FALSE(code) << c.name;
    EXPECT_EQ(code.error().chain(), c.error) << c.name;
    EXPECT_FALSE(setup_ran) << c.name;
  }
}

TEST_F(Runner, ASecondRunInTheSameProcessStartsAfresh) {
  // The single-instance lock is released when a run ends.
  for (int round = 0; round < 2; ++round) {
    Application app(small_app(), {});
    app.on_setup([](Application& a) -> Status {
      a.quit(4);
      return {};
    });
    auto code = app.run({"runner", "--headless"});
    ASSERT_TRUE(code) << code.error().chain();
    EXPECT_EQ(*code, 4);
  }
}

}  // namespace
}  // namespace core::shell
