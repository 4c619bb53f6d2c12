/*
 * Hands tasks to GLib as one-shot sources. Each task is moved to the heap, run by run_once and
 * freed by drop_task, which GLib calls when it drops the source.
 */
#include "installer/gui/gtk_loop.hpp"

#include <glib.h>

namespace belmorix_installer {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source keeps the task from running again and triggers drop_task, so run_once must
  // not delete it itself.
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void GtkLoop::post(std::function<void()> task) {
  // g_idle_add_full is safe from any thread; the task runs on GTK's.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)), drop_task);
}

void GtkLoop::after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once,
                     new std::function<void()>(std::move(task)), drop_task);
}

}  // namespace belmorix_installer
