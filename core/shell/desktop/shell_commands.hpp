#pragma once
// The shell's own commands ("plugin:<module>|<command>"), which the page
// reaches through the bridge after the permission table allowed the call:
// application identity, events, windows, dialogs, opener, notifications,
// launch at login, self-update and the process. They work on whatever the
// services hold: GTK windows on a desktop, their headless state otherwise.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/os/autostart/autostart.hpp"
#include "core/os/dialogs/dialogs.hpp"
#include "core/os/notifications/notifier.hpp"
#include "core/os/opener/opener.hpp"
#include "core/shell/app_config.hpp"
#include "core/shell/commands.hpp"
#include "core/shell/desktop/http_fetcher.hpp"
#include "core/shell/desktop/window_set.hpp"
#include "core/shell/events.hpp"
#include "core/shell/settings_store.hpp"

namespace core::shell {

// What the commands act on; it must outlive the registry's handlers.
struct ShellServices {
  Identity identity;
  WindowSet* windows = nullptr;  // used on the main thread only
  EventEmitter* events = nullptr;
  os::Dialogs* dialogs = nullptr;  // none without a display
  const os::Opener* opener = nullptr;
  os::Notifier* notifier = nullptr;
  os::Autostart* autostart = nullptr;
  std::optional<UpdaterConfig> updater;
  const SettingsStore* settings = nullptr;  // may replace the feed address
  HttpFetcher* fetcher = nullptr;
  std::filesystem::path install_target;  // the program an update replaces
  std::function<void(int code)> exit;
  std::function<void()> restart;
};

// The reply of a dialog command when there is no display.
inline constexpr std::string_view kNoDisplayText = "dialogs need a display";

Status register_shell_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace core::shell
