#pragma once
// The user's whole configuration: 25 camel-case fields, the same on disk
// (the settings store's key "settings"), in command results and in the
// argument of update_settings. Read strictly: every key required, unknown
// keys skipped, each value of its field's kind.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace murmelle {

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
};

}  // namespace murmelle
