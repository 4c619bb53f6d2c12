#pragma once
// What the canvas's own commands are given, fixed at start-up. The records
// of the terminal panes, the blueprint runs, the terminal menu, the hub link
// and the terminal audit join it, in that order, as their owners are built.

#include <filesystem>
#include <functional>
#include <memory>

#include "canvas/app/desktop_clipboard.hpp"
#include "canvas/app/save_on_close.hpp"
#include "canvas/blueprint/runner.hpp"
#include "canvas/terminal_audit/audit_sender.hpp"
#include "canvas/pty/app_state.hpp"
#include "canvas/terminal_menu/menu_slot.hpp"
#include "core/base/clock.hpp"
#include "core/os/secrets/secret_store.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly {

struct CanvasContext {
  // Holds canvas_state.json, hub_config.json and the tls directory.
  std::filesystem::path data_dir;
  // The desktop keyring: where a chat panel keeps its access token.
  std::shared_ptr<core::os::SecretStore> keychain;
  // Told of every save, so a window waiting to close can go.
  std::shared_ptr<SaveOnClose> save_on_close;
  // The terminal panes.
  std::shared_ptr<const pty::AppState> panes;
  // The blueprint runs and their registry.
  std::shared_ptr<blueprint::BlueprintRunner> blueprints;
  // The terminal menu last asked for.
  std::shared_ptr<terminal_menu::TerminalMenuSlot> terminal_menu;
  // The panes' sender of typed and printed bytes, with the audit client's
  // slot, which the setup fills when the hub's audit channel is described.
  terminal_audit::AuditState audit;
  // Where a copied secret field goes; none: a clipboard that is unavailable.
  std::shared_ptr<DesktopClipboard> clipboard = nullptr;
  // The running application, whose windows, main loop and clipboard the
  // terminal menu uses; callable from the first command on.
  std::function<core::shell::Application&()> application;
  // What names a board set aside (set_aside_canvas_state).
  const core::Clock* clock = &core::SystemClock::instance();
};

// The user's application-support directory joined with the bundle
// identifier; "." when there is no home to resolve it from.
std::filesystem::path canvas_data_dir();

}  // namespace tessaly
