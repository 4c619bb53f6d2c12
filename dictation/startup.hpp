#pragma once
// Murmelle's start-up, in the shell's setup hook on the main thread, in this
// order: the settings, the history database, the shared state, the tray, the
// hotkey loop, and last the windows the loaded settings ask for. Only the
// history database and the tray can end the start.

#include <filesystem>
#include <memory>
#include <thread>

#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/executor.hpp"
#include "dictation/app_state.hpp"
#include "dictation/hotkey_loop.hpp"
#include "dictation/tray.hpp"

namespace murmelle {

// The settings store's file: settings.json in the app's own data directory
// ($XDG_DATA_HOME/com.tindleworks.murmelle); none without a data directory.
std::optional<std::filesystem::path> settings_file();

// The hotkey channel, the thread its loop runs on and the lane of one
// worker its actions run on, from the setup hook until the application
// ends: stop() (or the destructor) closes the channel, so the loop ends
// once the events already queued are taken, and lets the lane finish.
class HotkeyLoop {
 public:
  HotkeyLoop() = default;
  HotkeyLoop(const HotkeyLoop&) = delete;
  HotkeyLoop& operator=(const HotkeyLoop&) = delete;
  ~HotkeyLoop() { stop(); }

  // Makes the channel and starts the loop over `actions`.
  void start(std::shared_ptr<AppState> state, HotkeyActions actions);
  void stop();
  // The sending end for the listener; null before start().
  const std::shared_ptr<HotkeyChannel>& channel() const { return channel_; }

 private:
  std::shared_ptr<HotkeyChannel> channel_;
  std::unique_ptr<core::shell::TaskPool> lane_;
  std::thread thread_;
};

// What the tray, the second launch and the tasks reach of the running app.
ShellAccess shell_access(core::shell::Application& application, std::shared_ptr<AppState> state);

// The setup hook. `state` is the one the commands already hold: it is filled
// in here, before anything can call them.
core::Status setup_app(core::shell::Application& application, const std::shared_ptr<AppState>& state,
                       HotkeyLoop& hotkeys, HotkeyActions actions);

}  // namespace murmelle
