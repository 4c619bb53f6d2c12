/*
 * Speaks text by running one espeak-ng child at a time, recorded in a locked slot of the AppState.
 * speak() empties the slot, spawns the child, records it and leaves a detached thread to watch for
 * its exit. Whoever takes a child out of the slot under the lock, be it the watcher, a later
 * speak() or stop_speaking(), also reaps it, clears the flag and emits "tts-stopped", so one
 * speech is not ended twice. The voice list comes from a separate, time-limited run of the same
 * program.
 */
#include "dictation/speech_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "core/proc/spawn.hpp"

namespace murmelle::tts {
namespace {

using SpeechSlot = Locked<std::shared_ptr<core::proc::Child>>;

constexpr std::chrono::seconds kVoicesLimit{10};

// With the slot's lock held: kills the recorded speech, reaps it and says so.
void end_recorded_speech(SpeechSlot& slot, std::atomic<bool>& speaking, core::shell::EventEmitter& events) {
  // Emptying the slot is what tells the watcher it has lost its child: it finds another value
  // there and returns without a second "tts-stopped".
  auto child = std::exchange(slot.value, nullptr);
  if (!child) return;
  (void)child->signal(SIGKILL);
  (void)child->wait_until(std::nullopt);
  speaking = false;
  events.emit("tts-stopped", nullptr);
}

// Waits for a speech to end by itself; one that another speech or a stop
// ended first has been reaped by them.
void watch_speech(std::shared_ptr<SpeechSlot> slot, std::shared_ptr<std::atomic<bool>> speaking,
                  std::shared_ptr<core::shell::EventRelay> events, std::shared_ptr<core::proc::Child> child,
                  core::proc::Fd exit_fd) {
  for (;;) {
    // The wait happens without the lock, so a stop or a new speech can get in while this one
    // talks.
    if (exit_fd.valid()) {
      pollfd p{exit_fd.get(), POLLIN, 0};
      ::poll(&p, 1, -1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard lock(slot->mutex);
    if (slot->value != child) return;
    // poll's result is not looked at, so a wait that was merely interrupted is caught here and
    // starts again.
    if (!child->exited_unreaped()) continue;
    slot->value.reset();
    (void)child->wait_until(std::nullopt);
    *speaking = false;
    events->emit("tts-stopped", nullptr);
    return;
  }
}

}  // namespace

std::uint32_t words_per_minute(float rate) {
  const float wpm = rate * 350.0f + 100.0f;
  // NaN fails every ordering test and needs its own check. A rate of 1 gives 450; -0.3 gives about
  // -5, hence 0.
  if (std::isnan(wpm) || wpm <= 0.0f) return 0;
  // The bound is 2^32, which a float holds exactly; converting a value this large to 32 bits would
  // be undefined.
  if (wpm >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(wpm);
}

std::vector<std::string> say_arguments(const std::string& voice, float rate, const std::string& text) {
  std::vector<std::string> args{"-s", std::to_string(words_per_minute(rate))};
  if (!voice.empty()) {
    args.emplace_back("-v");
    args.push_back(voice);
  }
  // Ends the options, so a text that begins with a dash is spoken and not parsed.
  args.emplace_back("--");
  args.push_back(text);
  return args;
}

core::Status speak(AppState& state, const std::string& voice, float rate, const std::string& text) {
  {
    std::lock_guard lock(state.tts_process->mutex);
    end_recorded_speech(*state.tts_process, *state.is_speaking, *state.events);
  }
  core::proc::Options options{.argv = {"espeak-ng"}};
  for (auto& arg : say_arguments(voice, rate, text)) options.argv.push_back(std::move(arg));
  auto started = core::proc::spawn(options, {.in = core::proc::kDevNull, .out = core::proc::kInherit,
                                             .err = core::proc::kInherit});
  if (!started) return std::unexpected(started.error());
  auto child = std::make_shared<core::proc::Child>(std::move(*started));
  // The watcher gets a descriptor of its own; with -1 it falls back to looking every 50 ms.
  core::proc::Fd exit_fd(child->exit_fd() >= 0 ? ::fcntl(child->exit_fd(), F_DUPFD_CLOEXEC, 0) : -1);
  {
    std::lock_guard lock(state.tts_process->mutex);
    // Another speech that started meanwhile gives way: never two voices.
    end_recorded_speech(*state.tts_process, *state.is_speaking, *state.events);
    state.tts_process->value = child;
    *state.is_speaking = true;
    // Emitted under the lock, so this speech's "tts-stopped" cannot overtake it.
    state.events->emit("tts-started", nullptr);
  }
  try {
    std::thread(watch_speech, state.tts_process, state.is_speaking, state.events, child, std::move(exit_fd)).detach();
  } catch (const std::system_error&) {
    // Unwatched, the speech stays recorded until the next one or a stop ends it.
  }
  return {};
}

void stop_speaking(AppState& state) {
  std::lock_guard lock(state.tts_process->mutex);
  end_recorded_speech(*state.tts_process, *state.is_speaking, *state.events);
  *state.is_speaking = false;
}

std::vector<std::string> voice_names(std::string_view voices_table) {
  std::vector<std::string> names;
  bool header = true;
  while (!voices_table.empty()) {
    const auto nl = voices_table.find('\n');
    std::string_view line = voices_table.substr(0, nl);
    // A last line without a newline uses up the rest, which ends the loop.
    voices_table.remove_prefix(nl == std::string_view::npos ? voices_table.size() : nl + 1);
    if (std::exchange(header, false)) continue;
    std::istringstream columns{std::string(line)};
    std::string priority, language;
    // A row such as "5 de M German" yields "de"; one with fewer than two columns is skipped.
    if (columns >> priority >> language) names.push_back(std::move(language));
  }
  return names;
}

std::vector<std::string> tts_voices() {
  auto listed = core::proc::run({.argv = {"espeak-ng", "--voices"}, .err = core::proc::Output::discard,
                                 .time_limit = kVoicesLimit});
  if (!listed) return {};
  return voice_names(core::utf8_lossy(listed->out));
}

}  // namespace murmelle::tts
