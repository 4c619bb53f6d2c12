// Neurovel's tray in a headless application beside a stand-in server, with
// no PostgreSQL installed: the menu, the icon, and what each entry does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/commands.hpp"
#include "memory/config.hpp"
#include "memory/sidecar.hpp"
#include "memory/startup.hpp"
#include "memory/tray.hpp"
#include "memory/windows.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"

namespace neurovel {
namespace {

using core::os::TrayItem;
using core::testing::eventually;

// The image as its header and pixels say: 32 x 32, 8-bit RGBA.
bool is_32_rgba_png(std::string_view png) {
  if (png.size() < 26 || png.substr(12, 4) != "IHDR") return false;
  auto u32 = [&](size_t at) {
    return (unsigned(static_cast<unsigned char>(png[at])) << 24) | (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
           (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | unsigned(static_cast<unsigned char>(png[at + 3]));
  };
  return u32(16) == 32 && u32(20) == 32 && png[24] == 8 && png[25] == 6;
}

sidecar_kit::sidecar::Context quick(sidecar_kit::sidecar::Context context, const core::Sleeper* sleeper) {
  context.sleeper = sleeper;
  return context;
}

// Lets every wait pass to `next` at once, or holds it while closed.
class GateSleeper : public core::Sleeper {
 public:
  explicit GateSleeper(const core::Sleeper& next) : next_(next) {}
  bool sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const override {
    {
      std::unique_lock lock(mutex_);
      held_ = !open_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    return next_.sleep_for(delay, stop);
  }
  void set_open(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  bool holds() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(15), [&] { return held_; });
  }

 private:
  const core::Sleeper& next_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool held_ = false;
  bool open_ = true;
};

class NeurovelTray : public ::testing::Test {
 protected:
  core::Result<int> run(const std::function<void(core::shell::Application&, core::os::RecordingTray&)>& steps) {
    core::shell::CommandRegistry registry;
    if (auto added = register_commands(registry, app_); !added) return std::unexpected(added.error());
    core::shell::Application application(app_context(profile_), std::move(registry));
    application.on_exit([this] { orderly_exit(app_); });
    application.on_setup([&](core::shell::Application& a) -> core::Status {
      if (auto s = setup(a, app_); !s) return s;
      a.main_thread().post([&] { steps(a, dynamic_cast<core::os::RecordingTray&>(a.tray())); });
      return {};
    });
    return application.run({"neurovel", "--headless"});
  }

  core::testing::IsolatedEnv env_;
  sidecar_kit::testing::StandInServer server_{"neurovel-server"};
  const sidecar_kit::Profile& profile_ = config::profile();
  // Every wait passes at once: the restart's pause is noted, not waited out.
  core::testing::StepSleeper sleeper_{100};
  GateSleeper gate_{sleeper_};
  sidecar_kit::sidecar::Sidecar sidecar_{quick(sidecar::context(server_.dir()), &gate_)};
  const App app_{profile_, sidecar_};
};

TEST_F(NeurovelTray, ItsMenuOpensTheHiddenWindowRestartsTheServerAndQuits) {
  bool quit_asked = false;
  auto status = run([&](core::shell::Application& app, core::os::RecordingTray& tray) {
    EXPECT_EQ(tray.items(), (std::vector<TrayItem>{{"open", "Open Neurovel", true},
                                                   {"restart", "Restart Server", true},
                                                   TrayItem::separator(),
                                                   {"quit", "Quit", true}}));
    EXPECT_EQ(tray.tooltip(), "Neurovel");
    ASSERT_TRUE(tray.icon());
    EXPECT_EQ(*tray.icon(), tray::icon_png());
    EXPECT_TRUE(is_32_rgba_png(*tray.icon()));
    EXPECT_TRUE(tray.icon_is_template());
    ASSERT_TRUE(eventually([&] { return server_.alive().size() == 1; }));
    const pid_t first = server_.alive()[0];

    auto* window = app.window(kMainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->is_visible());
    EXPECT_TRUE(tray.choose("open"));
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->is_focused());
    EXPECT_FALSE(tray.choose("Open"));

    // Without a PostgreSQL the database steps only fail; the server is
    // restarted all the same.
    EXPECT_TRUE(tray.choose("restart"));
    EXPECT_TRUE(eventually([&] { return server_.pids().size() == 2 && server_.alive().size() == 1; }));
    EXPECT_NE(server_.alive(), std::vector<pid_t>{first});
    EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(800)});

    quit_asked = tray.choose("quit");
  });
  ASSERT_TRUE(status) << status.error().chain();
  EXPECT_TRUE(quit_asked);
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(server_.alive().empty());
  EXPECT_EQ(server_.pids().size(), 2u);
}

// A quit chosen while a restart is paused between its stop and its start:
// the exit waits for the restart, then stops the server it started, so
// nothing runs after the app has ended.
TEST_F(NeurovelTray, AQuitDuringARestartWaitsForItThenStopsWhatItStarted) {
  std::thread opener;
  auto status = run([&](core::shell::Application&, core::os::RecordingTray& tray) {
    ASSERT_TRUE(eventually([&] { return server_.alive().size() == 1; }));
    gate_.set_open(false);
    EXPECT_TRUE(tray.choose("restart"));
    ASSERT_TRUE(gate_.holds());
    EXPECT_TRUE(tray.choose("quit"));
    // The exit has had its chance to run ahead of the restart by then.
    opener = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate_.set_open(true);
    });
  });
  if (opener.joinable()) opener.join();
  ASSERT_TRUE(status) << status.error().chain();
  EXPECT_EQ(*status, 0);
  // The restart's server is the one the exit stopped, if it got as far as
  // running at all.
  EXPECT_FALSE(sidecar_.pid()) << "a server started after the exit";
  EXPECT_TRUE(server_.alive().empty());
}

}  // namespace
}  // namespace neurovel
