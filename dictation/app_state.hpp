#pragma once
// Murmelle's one shared state, built once at start-up and handed to every
// command, task and handler. Every slot is a shared handle of its own, so a
// task can keep one after the command that started it has returned; every
// slot that holds data has its own lock, and the three flags are atomic.
// Locks are taken one at a time and never across a wait for the network, a
// child process or a sleep.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/proc/child.hpp"
#include "core/shell/events.hpp"
#include "core/shell/executor.hpp"
#include "core/shell/settings_store.hpp"
#include "core/sqlite/database.hpp"
#include "dictation/settings.hpp"

namespace core::shell {
class Application;
}
namespace core::os::audio {
class InputStream;
}

namespace murmelle {

template <class T>
struct Locked {
  std::mutex mutex;
  T value{};
};

// One turn of the voice chat.
struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
  bool operator==(const ChatMessage&) const = default;
};

struct AppState {
  // To every window (the bridge once it runs; dropped until then).
  std::shared_ptr<core::shell::EventRelay> events = std::make_shared<core::shell::EventRelay>();
  // The running application, for its windows; null before setup and in
  // tests without a shell. Windows are reached on the main thread only.
  std::function<core::shell::Application*()> shell = [] { return nullptr; };
  // Where tasks started outside a command run (the hotkey loop's, the
  // pipeline's); set by start-up before anything runs.
  core::shell::Executor* tasks = nullptr;
  // The settings store, null when it could not be opened (nothing is then
  // stored, and the record lives in memory only).
  std::shared_ptr<core::shell::SettingsStore> store;

  std::shared_ptr<Locked<Settings>> settings = std::make_shared<Locked<Settings>>();
  std::shared_ptr<std::atomic<bool>> is_recording = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> is_processing = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> is_speaking = std::make_shared<std::atomic<bool>>(false);
  // Taken by each recording at its start; a stop or cancel acts only on the
  // recording whose generation it was given.
  std::shared_ptr<std::atomic<std::uint64_t>> recording_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The newest generation whose stop has begun: a second stop of it does
  // nothing.
  std::shared_ptr<std::atomic<std::uint64_t>> stopped_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Captured samples: mono, 16 000 per second.
  std::shared_ptr<Locked<std::vector<float>>> audio_samples = std::make_shared<Locked<std::vector<float>>>();
  // The open microphone stream while a recording runs.
  std::shared_ptr<Locked<std::shared_ptr<core::os::audio::InputStream>>> audio_stream =
      std::make_shared<Locked<std::shared_ptr<core::os::audio::InputStream>>>();
  // Every running Claude command-line run (each leads its process group).
  std::shared_ptr<Locked<std::vector<std::shared_ptr<core::proc::Child>>>> claude_process =
      std::make_shared<Locked<std::vector<std::shared_ptr<core::proc::Child>>>>();
  std::shared_ptr<Locked<std::vector<ChatMessage>>> voice_chat_history =
      std::make_shared<Locked<std::vector<ChatMessage>>>();
  // Copies of the two lists of the record, read by the clean-up.
  std::shared_ptr<Locked<std::vector<DictionaryPair>>> personal_dictionary =
      std::make_shared<Locked<std::vector<DictionaryPair>>>();
  std::shared_ptr<Locked<std::vector<std::string>>> hallucination_filter_words =
      std::make_shared<Locked<std::vector<std::string>>>();
  // Guards no data: taken by the clean-up around its smart formatting.
  std::shared_ptr<std::mutex> pipeline_lock = std::make_shared<std::mutex>();
  // The open history database; empty until start-up has opened it.
  std::shared_ptr<Locked<std::unique_ptr<core::sqlite::Database>>> history_db =
      std::make_shared<Locked<std::unique_ptr<core::sqlite::Database>>>();
  // The speech child while one speaks.
  std::shared_ptr<Locked<std::shared_ptr<core::proc::Child>>> tts_process =
      std::make_shared<Locked<std::shared_ptr<core::proc::Child>>>();
};

// A state holding `loaded` (with copies of its two lists) and `history`.
std::shared_ptr<AppState> make_app_state(Settings loaded, std::unique_ptr<core::sqlite::Database> history);

// A deep copy of the held record, taken under its lock.
Settings snapshot_settings(const AppState& state);

}  // namespace murmelle
