#pragma once
// The user's whole configuration: 25 camel-case fields, the same on disk
// (the settings store's key "settings"), in command results and in the
// argument of update_settings. Read strictly: every key required, unknown
// keys skipped, each value of its field's kind.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/error.hpp"

namespace core::json {
template <class T>
class RecordSchema;
}
namespace core::shell {
class SettingsStore;
}

namespace murmelle {

struct AppState;

// A phrase as speech recognition writes it, then the text that replaces it.
using DictionaryPair = std::pair<std::string, std::string>;

struct Settings {
  std::string speechProvider = "whisper-local";
  std::string whisperModel = "base.en";
  std::string language = "en";
  std::string dictationMode = "inject";
  std::string hotkeyMode = "hold";
  std::string hotkeyKey = "RightAlt";
  std::uint32_t hotkeyModifiers = 0;
  bool hotkeyIsMouseButton = false;
  std::uint32_t hotkeyMouseButton = 0;
  std::uint64_t hotkeyHoldThresholdMs = 200;
  bool autoEnterAfterDictation = false;
  bool smartFormattingEnabled = true;
  bool showOverlay = true;
  double overlayX = 20.0;
  double overlayY = 60.0;
  bool playSounds = true;
  bool ttsEnabled = false;
  std::string ttsProvider = "system";
  std::string ttsVoice;
  float ttsRate = 0.5f;
  std::string claudeWorkingDirectory;
  bool claudeAutoSend = false;
  std::vector<DictionaryPair> personalDictionary;
  std::vector<std::string> hallucinationFilterWords = {
      "um",   "uh",        "hmm", "you know", "like", "basically", "thank you for watching", "thanks for watching",
      "please subscribe", "subscribe"};
  bool hasCompletedOnboarding = false;

  bool operator==(const Settings&) const = default;
  // Object or array form; messages as "missing field `language`", without
  // a position, so command arguments read the same through core::shell::Args.
  static const core::json::RecordSchema<Settings>& schema();
};

enum class HotkeyMode { hold = 0, toggle = 1, smart = 2 };

// The hotkey view of the record.
struct HotkeyConfig {
  HotkeyMode mode = HotkeyMode::hold;
  std::string key = "RightAlt";
  bool isMouseButton = false;
  std::uint32_t mouseButton = 0;
  std::uint64_t holdThresholdMs = 200;

  bool operator==(const HotkeyConfig&) const = default;
  // As Settings::schema(); `mode` takes only "hold", "toggle" or "smart".
  static const core::json::RecordSchema<HotkeyConfig>& schema();
};

// "hold", "toggle", "smart".
std::string_view hotkey_mode_name(HotkeyMode mode);

// A stored or received value read strictly.
core::Result<Settings> read_settings(const nlohmann::json& value);

// The 25 keys in declared order; non-finite floats as null.
nlohmann::ordered_json settings_json(const Settings& settings);
nlohmann::ordered_json hotkey_config_json(const HotkeyConfig& config);

// The hotkey view: exactly "smart" or "toggle" select those modes, any other
// text is hold.
HotkeyConfig hotkey_config_of(const Settings& settings);
// Sets the four hotkey fields and the mode's name; hotkeyModifiers is kept.
void write_hotkey_config(Settings& settings, const HotkeyConfig& config);

// The record to start with: the store's "settings" when it reads, else the
// defaults (no store, no key, a value refused), the stored value left as it
// is. Logs "Settings loaded: provider=..., mode=..." in every case.
Settings load_settings(const core::shell::SettingsStore* store);

// Puts a snapshot of the held record under "settings"; the store writes
// the file at once. Fails when there is no store or the file was not written.
core::Status store_settings(const AppState& state);

}  // namespace murmelle
