#pragma once
// Thinkrel's start-up. The setup hook builds the tray first, so that a tray
// that cannot be built ends the start before any server runs; then the
// identity, the server and the bridge's registration, each of which is
// printed when it fails while the app runs on without it.

#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/desktop/window.hpp"
#include "knowledge/app.hpp"

namespace thinkrel {

// The identity, the server, the registration.
void start_up(const App& app);

// The setup hook: the tray and its handlers, then start_up(). Fails only
// when the tray cannot be built.
core::Status setup(core::shell::Application& application, const App& app);

// Shows `main` and gives it the focus (tray, second launch); no window, nothing.
void show_main(core::shell::Application& application);

}  // namespace thinkrel
