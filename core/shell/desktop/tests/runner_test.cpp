// The runner in this process, headless: the setup hook, the tray's menu
// reaching the application, quitting with a code, a failing start, and the
// bridge's commands around the setup and the end.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/desktop/tests/bridge_client.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/debug_log.hpp"
#include "core/testing/eventually.hpp"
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

// A command that comes while the setup hook still runs waits for it: the
// hook connects what commands reach (events, audit). A failed setup answers
// it with its error.
TEST_F(Runner, CommandsWaitForTheSetupAndHearWhyItFailed) {
  struct Case {
    std::string name;
    Status setup;
    testing::BridgeReply reply;
  };
  const std::vector<Case> cases = {
      {"setup done", {}, {200, "true"}},
      {"setup failed", fail("tray icon"), {503, R"({"error":"the application could not start: tray icon"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::DebugLog log("bridge");
    core::testing::CapturedOutput out;
    std::atomic<bool> setup_over{false};
    CommandRegistry commands;
    ASSERT_TRUE(commands.add("probe", RunOn::task, [&](const Args&) -> CommandResult { return setup_over.load(); }));
    Application app(small_app(), std::move(commands));
    testing::BridgeReply reply;
    std::atomic<bool> answered{false};
    std::thread page;
    app.on_setup([&](Application& a) -> Status {
      auto bridge = testing::main_window_bridge(out.out());
      if (!bridge) return fail("no window line");
      page = std::thread([&, bridge = *bridge, quit = c.setup.has_value()] {
        reply = testing::call_command(bridge, "probe", "{}");
        answered = true;
        if (quit) a.quit(0);
      });
      // Had the probe run, it would have answered by now.
      EXPECT_TRUE(core::testing::eventually([&] {
        return answered || out.out().find("[shell] command probe waits until the setup is done") != std::string::npos;
      }));
      setup_over = true;
      return c.setup;
    });
    auto code = app.run({"runner", "--headless"});
    page.join();
    out.restore();
    EXPECT_EQ(code.has_value(), c.setup.has_value());
    EXPECT_EQ(reply.status, c.reply.status);
    EXPECT_EQ(reply.body, c.reply.body);
  }
}

// The end writes the answers still under way before the I/O stops, and
// refuses new calls meanwhile.
TEST_F(Runner, AnAnswerGivenWhileQuittingStillReachesItsCaller) {
  core::testing::CapturedOutput out;
  std::optional<testing::BridgeAddress> bridge;
  testing::BridgeReply refused;
  CommandRegistry commands;
  ASSERT_TRUE(commands.add("ping", RunOn::task, [](const Args&) -> CommandResult { return "pong"; }));
  Application* running = nullptr;
  ASSERT_TRUE(commands.add_async("quit_then_answer", RunOn::main_thread, [&](const Args& args, Reply reply) {
    running->quit(0);
    args.tasks().post([&, reply] {
      // Once calls are refused the loop is over: this answer comes after it.
      EXPECT_TRUE(core::testing::eventually([&] {
        refused = testing::call_command(*bridge, "ping", "{}");
        return refused.status != 200;
      }));
      reply("bye");
    });
  }));
  Application app(small_app(), std::move(commands));
  running = &app;
  testing::BridgeReply answer;
  std::thread page;
  app.on_setup([&](Application&) -> Status {
    bridge = testing::main_window_bridge(out.out());
    if (!bridge) return fail("no window line");
    page = std::thread([&] { answer = testing::call_command(*bridge, "quit_then_answer", "{}"); });
    return {};
  });
  auto code = app.run({"runner", "--headless"});
  page.join();
  out.restore();
  ASSERT_TRUE(code) << code.error().chain();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, R"({"error":"the application is quitting"})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"("bye")");
}

// The exit hook runs on the main thread once the loop has ended, with the
// windows still there and before the work still running is waited for; a
// start that fails never runs it.
TEST_F(Runner, TheExitHookRunsAsTheLoopEndsBeforeRunningWorkIsWaitedFor) {
  Application app(small_app(), {});
  std::atomic<bool> exited{false};
  std::atomic<bool> task_saw_exit{false};
  bool window_there = false;
  int hooks = 0;
  app.on_setup([&](Application& a) -> Status {
    a.tasks().post([&] { task_saw_exit = core::testing::eventually([&] { return exited.load(); }); });
    a.main_thread().post([&a] { a.quit(0); });
    return {};
  });
  app.on_exit([&] {
    ++hooks;
    window_there = app.window("main") != nullptr;
    exited = true;
  });
  auto code = app.run({"runner", "--headless"});
  ASSERT_TRUE(code) << code.error().chain();
  EXPECT_EQ(hooks, 1);
  EXPECT_TRUE(window_there);
  EXPECT_TRUE(task_saw_exit);

  Application failing(small_app(), {});
  failing.on_setup([](Application&) -> Status { return fail("tray icon"); });
  failing.on_exit([&] { ++hooks; });
  EXPECT_FALSE(failing.run({"runner", "--headless"}));
  EXPECT_EQ(hooks, 1);
}

}  // namespace
}  // namespace core::shell
