#pragma once
// The desktop toolkit: GTK with its web view, the tray indicator, dialogs,
// the clipboard and notifications. It lives in a module of its own that is loaded on
// first use, so a program that runs without a display never maps those
// libraries (they are most of a desktop program's resident memory).

#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/os/clipboard/clipboard.hpp"
#include "core/os/dialogs/dialogs.hpp"
#include "core/os/notifications/notifier.hpp"
#include "core/os/tray/tray.hpp"
#include "core/shell/desktop/web_window.hpp"
#include "core/shell/executor.hpp"

namespace core::shell {

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Opens the display; false when there is none. Main thread, once.
  virtual bool open_display() = 0;

  // After open_display(), on the main thread unless said otherwise.
  // Work posted from any thread to the main loop, run there in order.
  virtual std::unique_ptr<Executor> main_executor() = 0;
  // Runs the main loop until quit().
  virtual void run() = 0;
  // From any thread.
  virtual void quit() = 0;
  virtual std::unique_ptr<Window> web_window(WebWindowSetup setup) = 0;
  // Icons are kept under the user's runtime directory, in a folder named `id`.
  virtual std::unique_ptr<os::Tray> tray(const std::string& id) = 0;
  virtual std::unique_ptr<os::Dialogs> dialogs() = 0;
  virtual std::unique_ptr<os::Clipboard> clipboard() = 0;

  // Needs no display; safe from any thread.
  virtual std::unique_ptr<os::Notifier> notifier(std::string app_name) = 0;
};

// The toolkit, its module loaded on the first call: from beside the
// executable, else from the build tree. An error names the module and why it
// could not be loaded.
Result<Toolkit*> load_toolkit();

// Notifications through the toolkit, which is loaded only when the first one
// is shown.
std::unique_ptr<os::Notifier> make_desktop_notifier(std::string app_name);

}  // namespace core::shell
