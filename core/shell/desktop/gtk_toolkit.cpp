// The toolkit module's entry: GTK, WebKitGTK, the indicator, the clipboard
// and libnotify behind the Toolkit interface. Everything else in the module
// is hidden.

#include <gtk/gtk.h>

#include "core/os/clipboard/linux/gtk_clipboard.hpp"
#include "core/os/dialogs/linux/gtk_dialogs.hpp"
#include "core/os/notifications/linux/desktop_notifier.hpp"
#include "core/os/tray/linux/indicator_tray.hpp"
#include "core/shell/desktop/gtk_executor.hpp"
#include "core/shell/desktop/toolkit.hpp"
#include "core/shell/desktop/toolkit_module.hpp"

namespace core::shell {
namespace {

class GtkToolkit final : public Toolkit {
 public:
  // Reports a display that cannot be opened as false, where gtk_init would end the process.
  bool open_display() override { return gtk_init_check(nullptr, nullptr); }
  std::unique_ptr<Executor> main_executor() override { return std::make_unique<GtkExecutor>(); }
  void run() override { gtk_main(); }
  void quit() override {
    // Posted instead of called directly, so quit works from any thread: gtk_main_quit then runs
    // inside the loop it has to end.
    GtkExecutor().post([] { gtk_main_quit(); });
  }
  std::unique_ptr<Window> web_window(WebWindowSetup setup) override { return make_web_window(std::move(setup)); }
  std::unique_ptr<os::Tray> tray(const std::string& id) override {
    // The id serves twice: as the tray's id and as the name of its directory under the user's
    // runtime directory.
    return os::make_indicator_tray(id, std::filesystem::path(g_get_user_runtime_dir()) / id);
  }
  std::unique_ptr<os::Dialogs> dialogs() override { return os::make_gtk_dialogs(); }
  std::unique_ptr<os::Clipboard> clipboard() override { return os::make_gtk_clipboard(); }
  std::unique_ptr<os::Notifier> notifier(std::string app_name) override {
    return os::make_libnotify_notifier(std::move(app_name));
  }
};

}  // namespace
}  // namespace core::shell

// C linkage keeps the symbol's name unmangled, so it can be looked up by its plain name in the
// loaded module.
extern "C" __attribute__((visibility("default"))) core::shell::Toolkit* belmorix_toolkit() {
  // Built on the first call and shared by later ones; the module owns it, so the caller must not
  // delete the pointer.
  static core::shell::GtkToolkit toolkit;
  return &toolkit;
}
