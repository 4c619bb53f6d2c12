#include "dictation/lib.hpp"

#include "core/base/log.hpp"
#include "core/os/secrets/linux/libsecret_store.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/start_failure.hpp"
#include "dictation/app_config.hpp"
#include "dictation/capture.hpp"
#include "dictation/claude_runner.hpp"
#include "dictation/commands/recording.hpp"
#include "dictation/commands/table.hpp"
#include "dictation/injection.hpp"
#include "dictation/keys.hpp"
#include "dictation/sounds.hpp"
#include "dictation/speech_output.hpp"
#include "dictation/voice_chat.hpp"
#include "dictation/startup.hpp"
#include "ui_assets/murmelle.hpp"

namespace murmelle {
namespace {

// The recording road on the desktop's devices: the microphone, the keyring's
// API keys, the focused window, the Claude tool and the voice chat.
void install_services(const std::shared_ptr<core::os::SecretStore>& keyring) {
  // A recording that ends itself (silence, the time limit) is stopped and
  // transcribed like one the hotkey ends.
  set_capture_services({.stop = [](std::shared_ptr<AppState> s, std::uint64_t generation) {
    stop_and_transcribe(std::move(s), generation);
  }});
  const speech::KeyLoader load = [keyring](std::string_view service) { return load_key(*keyring, service); };
  PipelineServices pipeline;
  pipeline.load_key = load;
  pipeline.play_stop_sound = [] { play_feedback_sound(stop_sound()); };
  pipeline.inject = [](std::string_view text) { return injection::inject(text); };
  pipeline.press_enter = [] { return injection::press_enter(); };
  pipeline.run_claude = [](const std::string& text, const std::string& dir, AppState& s) {
    return claude::run_claude(text, dir, s);
  };
  pipeline.voice_chat = [load](std::shared_ptr<AppState> s, std::string text) {
    voice_chat::stream_reply(std::move(s), std::move(text), load);
  };
  set_pipeline_services(std::move(pipeline));
}

}  // namespace

int run(int argc, char** argv) {
  core::log::init_stamped("murmelle=info");
  core::log::Logger("murmelle_lib").info("Murmelle starting...");
  const auto failed = [](const core::Error& error) {
    return core::shell::fatal("Murmelle failed to start: " + error.chain());
  };
  // The commands hold the state from the start; setup fills it in before
  // the bridge lets the first call through.
  auto state = std::make_shared<AppState>();
  core::shell::CommandRegistry registry;
  std::shared_ptr<core::os::SecretStore> keyring = core::os::make_libsecret_store();
  install_services(keyring);
  if (auto added = register_commands(registry, state, keyring); !added) return failed(added.error());
  core::shell::Application application(app_config(ui_assets::murmelle()), std::move(registry));
  HotkeyLoop hotkeys;
  // A capture that cannot start says so through its own events.
  HotkeyActions actions{.begin = [](std::shared_ptr<AppState> s) { (void)start_capture(std::move(s)); },
                        .finish = [](std::shared_ptr<AppState> s) { stop_from_hotkey(std::move(s)); }};
  application.on_setup([&state, &hotkeys, &actions](core::shell::Application& a) {
    return setup_app(a, state, hotkeys, actions);
  });
  application.on_second_launch(
      [&application, &state](const core::shell::Launch&) { on_second_instance(shell_access(application, state)); });
  // The app lives in the tray: a closed window is only hidden, so the tray
  // and a second launch can show it again.
  application.on_close_requested(core::shell::hide_on_close);
  // The loop posts to the task pool, which drains after this hook.
  // Quitting also ends every Claude run and the voice that speaks.
  application.on_exit([&hotkeys, &state] {
    hotkeys.stop();
    claude::interrupt_claude_runs(*state);
    tts::stop_speaking(*state);
  });
  auto status = application.run(argc, argv);
  hotkeys.stop();
  state->events->set_target(nullptr);
  if (!status) return failed(status.error());
  return *status;
}

}  // namespace murmelle
