#pragma once
// What the hub adds to the shell's start: the tray and the background work
// (setup hook), and a close button that only hides the console window.

#include <filesystem>

#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"

namespace pellmoor {

// Runs once on the main thread before the loop: the tray menu and icon, then
// the daily retention purge over `data_dir`. A tray that cannot be built
// fails the start.
core::Status setup(core::shell::Application& app, const std::filesystem::path& data_dir);

// The hub lives in the tray: closing its window hides it.
core::shell::CloseVerdict hide_on_close(core::shell::Window& window);

}  // namespace pellmoor
