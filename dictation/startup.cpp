/*
 * Builds the running application's state from the settings and the history database, then connects
 * it to the shell, the tray and the hotkeys. setup_app() fills the AppState its caller already
 * holds, and a hotkey then travels from the listener through the channel to the loop's thread,
 * whose actions run on a single worker. A failure returns at once, so the later steps do not
 * happen.
 */
#include "dictation/startup.hpp"

#include "core/base/log.hpp"
#include "core/base/paths.hpp"
#include "core/shell/settings_store.hpp"
#include "dictation/app_config.hpp"
#include "dictation/data_dir.hpp"
#include "core/os/global_input/linux/xrecord_listener.hpp"
#include "dictation/history.hpp"
#include "dictation/hotkey_manager.hpp"
#include "dictation/settings.hpp"

namespace murmelle {
namespace {

const core::log::Logger& startup_log() {
  static const core::log::Logger log("murmelle_lib");
  return log;
}

// Null both when there is no data directory and when the file cannot be opened; setup_app() passes
// that null on to load_settings().
std::shared_ptr<core::shell::SettingsStore> open_store() {
  auto file = settings_file();
  if (!file) return nullptr;
  auto store = core::shell::SettingsStore::open(*file);
  if (!store) return nullptr;
  return std::make_shared<core::shell::SettingsStore>(std::move(*store));
}

// Shown, not focused; a window that is not there is skipped.
void show_window(core::shell::Application& application, const char* label) {
  if (auto* window = application.window(label)) window->show();
}

}  // namespace

std::optional<std::filesystem::path> settings_file() {
  auto data = core::paths::app_support_dir();
  if (!data) return std::nullopt;
  return *data / "com.tindleworks.murmelle" / "settings.json";
}

void HotkeyLoop::start(std::shared_ptr<AppState> state, HotkeyActions actions) {
  channel_ = make_hotkey_channel();
  lane_ = std::make_unique<core::shell::TaskPool>(1);
  // The thread borrows the lane as a plain pointer, so lane_ has to outlive it; stop() joins
  // before it resets the lane.
  thread_ = std::thread([state = std::move(state), channel = channel_, actions = std::move(actions),
                         lane = lane_.get()] { hotkey_event_loop(state, channel, actions, *lane); });
}

void HotkeyLoop::stop() {
  // Closing comes before the join, because the loop ends only once its channel is closed. Without
  // a start(), or on a second call, there is nothing left to join.
  if (channel_) channel_->close();
  if (thread_.joinable()) thread_.join();
  // Actions already posted still run.
  lane_.reset();
}

// The callbacks hold the application by reference, so it must outlive them, while the state is
// shared.
ShellAccess shell_access(core::shell::Application& application, std::shared_ptr<AppState> state) {
  return {[&application](std::string_view label) { return application.window(label); },
          [state = std::move(state)](std::string_view event, const core::json::Json& payload) {
            state->events->emit(event, payload);
          },
          [&application](int status) { application.quit(status); }};
}

core::Status setup_app(core::shell::Application& application, const std::shared_ptr<AppState>& state,
                       HotkeyLoop& hotkeys, HotkeyActions actions) {
  auto store = open_store();
  Settings loaded = load_settings(store.get());

  auto history = open_history_db(murmelle_data_dir());
  if (!history) return std::unexpected(history.error());

  *state = std::move(*make_app_state(loaded, std::move(*history)));
  // These links are set after the assignment above, which replaces the whole AppState and would
  // wipe them out.
  state->store = std::move(store);
  state->events->set_target(&application.events());
  state->shell = [&application] { return &application; };
  state->tasks = &application.tasks();

  if (auto tray = setup_tray(application.tray(), shell_access(application, state)); !tray) return tray;

  // The channel exists only from here on, so the listener below can be given it only after this
  // call.
  hotkeys.start(state, std::move(actions));
  // Without an X display the listener logs why and ends; the rest runs on.
  if (auto listening = HotkeyManager(hotkey_config_of(loaded))
                           .start(hotkeys.channel(), core::os::global_input::make_xrecord_listener());
      !listening)
    return listening;

  if (loaded.showOverlay) show_window(application, kOverlayWindow);
  if (!loaded.hasCompletedOnboarding) show_window(application, kSettingsWindow);
  startup_log().info("Murmelle setup complete");
  return {};
}

}  // namespace murmelle
