#pragma once
// Dictated text into whatever window has the keyboard focus: typed as key
// presses when its UTF-8 form has at most 20 bytes, else pasted through the
// clipboard (Ctrl+V) with the earlier clipboard text put back afterwards.
// Return on request, and the probe of whether other windows can be driven.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"
#include "core/os/input/keyboard.hpp"
#include "core/os/input/paste_clipboard.hpp"

namespace murmelle::injection {

inline constexpr std::size_t kKeySimulationLimit = 20;  // bytes
inline constexpr std::chrono::milliseconds kSettleDelay{50};
inline constexpr std::chrono::milliseconds kRestoreDelay{150};
// How long the clipboard's current owner has to hand over its text.
inline constexpr std::chrono::milliseconds kSaveLimit{500};

inline constexpr const char* kNoClipboard =
    "The selected clipboard is not supported with the current system configuration.";

// Where the keys and the clipboard come from: the desktop's by default.
struct Facilities {
  std::function<core::Result<std::unique_ptr<core::os::input::Keyboard>>()> open_keyboard;
  std::function<core::Result<std::shared_ptr<core::os::input::PasteClipboard>>()> open_clipboard;
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
};

// The X display's keyboard, and one paste clipboard for the whole process
// (it must go on serving the restored text after inject returns).
const Facilities& desktop();

// Types or pastes `text`; blocks about 200 ms when pasting.
core::Status inject(std::string_view text, const Facilities& facilities = desktop());
// One press and release of Return.
core::Status press_enter(const Facilities& facilities = desktop());

// Whether the X display opens with XTEST and RECORD.
bool check_accessibility_permission();
// X has no settings pane for this: nothing to open.
void open_accessibility_settings();

}  // namespace murmelle::injection
