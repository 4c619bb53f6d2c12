/*
 * Moves each piece of work to the heap and hands it to GLib as an idle source, which runs it once.
 */
#include "core/shell/desktop/gtk_executor.hpp"

#include <glib.h>

namespace core::shell {

void GtkExecutor::post(std::function<void()> work) {
  using Work = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        // Removing the source also triggers the destroy callback below, which frees the work.
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace core::shell
