#pragma once
// The application runner: an application is its configuration, its command
// registry and a few hooks; run() does the rest. It keeps one instance per
// user (a second launch hands its arguments to the first and ends), serves
// the interface and the commands over the UI bridge, prints one line per
// window ("ui <label> <url>"), and then opens the windows and runs the GTK
// main loop, or, with --headless or without a display, a plain main loop
// with the windows' state only. SIGINT and SIGTERM quit with status 0, and
// the end is orderly: windows, the answers still being written (at most a
// second), I/O, tasks, then the instance lock.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"
#include "core/os/clipboard/clipboard.hpp"
#include "core/os/tray/tray.hpp"
#include "core/shell/app_config.hpp"
#include "core/shell/commands.hpp"
#include "core/shell/desktop/window.hpp"
#include "core/shell/desktop/window_set.hpp"
#include "core/shell/events.hpp"
#include "core/shell/executor.hpp"
#include "core/shell/settings_store.hpp"
#include "core/shell/single_instance.hpp"

namespace core::shell {

class Application {
 public:
  // Runs once on the main thread before the loop; a failure ends run().
  // The bridge holds every command until it has returned, and answers them
  // with its error when it failed.
  using SetupHook = std::function<Status(Application&)>;
  // On the main thread, for each later launch of the program.
  using SecondLaunchHook = std::function<void(const Launch&)>;
  // On the main thread once the loop has ended, however it came to end (a
  // quit, SIGINT or SIGTERM), before the windows, the tray and the commands
  // still running go.
  using ExitHook = std::function<void()>;
  // On the main thread when SIGTERM comes, in place of the quit it would
  // make: the hook ends the app itself (quit()), having done first what
  // sets that end apart.
  using TerminateHook = std::function<void()>;

  Application(AppConfig config, CommandRegistry commands);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Hooks and settings, before run().
  void on_setup(SetupHook hook) { setup_hook_ = std::move(hook); }
  void on_second_launch(SecondLaunchHook hook) { second_launch_hook_ = std::move(hook); }
  void on_exit(ExitHook hook) { exit_hook_ = std::move(hook); }
  void on_terminate(TerminateHook hook) { terminate_hook_ = std::move(hook); }
  // Asked on the main thread whenever a window is to close (its close button
  // or the close command); returning `keep` leaves it open (hide it there).
  void on_close_requested(WindowSet::CloseHook hook) { close_hook_ = std::move(hook); }
  // Routes of the application's own, served by the bridge beside the page
  // behind its Host, Origin and window-token checks.
  void add_routes(net::RouteSet routes) { routes_.push_back(std::move(routes)); }
  // A settings store whose "update_endpoint" replaces the feed address.
  void use_settings(const SettingsStore* settings) { settings_ = settings; }

  // The exit status, or why the application could not start (the bridge
  // could not listen, the permission table or the setup hook failed). Ends
  // at once with status 0 when another instance took the launch.
  Result<int> run(int argc, char** argv);
  Result<int> run(std::vector<std::string> args);  // args[0] is the program

  // From any thread: ends the loop; run() returns `code`.
  void quit(int code = 0);

  // From the setup hook on.
  bool headless() const;
  const AppConfig& config() const { return config_; }
  const std::vector<std::string>& args() const { return args_; }  // without --headless
  EventEmitter& events();
  Executor& main_thread();
  Executor& tasks();
  // The I/O runtime that the bridge and the application's own servers run
  // on; it is stopped after the loop ends, before the task pool drains.
  net::Runtime& runtime();

  // Main thread only, from the setup hook on.
  Window* window(std::string_view label);
  // A window that the configuration does not declare, opened now; its line
  // is printed like the others'. Fails when the label is taken.
  Result<Window*> open_window(const WindowConfig& config);
  // The tray icon: the indicator on a desktop, a RecordingTray headless.
  os::Tray& tray();
  // The desktop's clipboard; headless, one that is unavailable.
  os::Clipboard& clipboard();

  struct Running;

 private:
  AppConfig config_;
  CommandRegistry commands_;
  SetupHook setup_hook_;
  SecondLaunchHook second_launch_hook_;
  ExitHook exit_hook_;
  TerminateHook terminate_hook_;
  WindowSet::CloseHook close_hook_;
  const SettingsStore* settings_ = nullptr;
  std::vector<net::RouteSet> routes_;
  std::vector<std::string> args_;
  std::unique_ptr<Running> running_;
};

}  // namespace core::shell
