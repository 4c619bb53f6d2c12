// The hub's tray and window behaviour on the shell's headless runner, whose
// tray is the recording one.

#include <gtest/gtest.h>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/app_context.hpp"
#include "hub/app/startup.hpp"

namespace pellmoor {
namespace {

using core::os::TrayItem;

// Runs the hub's setup in a headless application, then `steps` on its main
// thread; answers run()'s result.
core::Result<int> run_hub(const std::function<void(core::shell::Application&, core::os::RecordingTray&)>& steps) {
  core::testing::IsolatedEnv env;
  core::shell::Application app(app_context({}), {});
  app.on_close_requested(core::shell::hide_on_close);
  const auto data = env.data_home() / "pellmoor";
  auto tls = server::TlsConfig::load_or_create(data);
  if (!tls) return std::unexpected(tls.error());
  app.on_setup([&](core::shell::Application& a) -> core::Status {
    // The servers on free loopback ports: tests run side by side.
    if (auto s = setup(a, data, *tls, {"127.0.0.1", 0, 0, 0}); !s) return s;
    a.main_thread().post([&] { steps(a, dynamic_cast<core::os::RecordingTray&>(a.tray())); });
    return {};
  });
  return app.run({"pellmoor", "--headless"});
}

TEST(HubTray, MenuShowsTheHiddenWindowAndQuits) {
  bool quit_asked = false;
  auto status = run_hub([&](core::shell::Application& app, core::os::RecordingTray& tray) {
    EXPECT_EQ(tray.items(), (std::vector<TrayItem>{{"show", "Pellmoor Settings", true},
                                                   TrayItem::separator(),
                                                   {"quit", "Quit Pellmoor", true}}));
    ASSERT_TRUE(tray.icon());
    EXPECT_TRUE(core::os::is_png(*tray.icon()));

    auto* window = app.window(kMainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->is_visible());  // created hidden
    EXPECT_TRUE(tray.choose("show"));
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->is_focused());

    // Closing only hides; the menu brings the same window back.
    EXPECT_EQ(core::shell::hide_on_close(*window), core::shell::CloseVerdict::keep);
    EXPECT_FALSE(window->is_visible());
    EXPECT_EQ(app.window(kMainWindow), window);
    EXPECT_TRUE(tray.choose("show"));
    EXPECT_TRUE(window->is_visible());

    window->hide();  // quitting works with the window hidden too
    quit_asked = tray.choose("quit");
  });
  ASSERT_TRUE(status) << status.error().chain();
  EXPECT_TRUE(quit_asked);
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace pellmoor
