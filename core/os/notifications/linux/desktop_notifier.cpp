/*
 * Shows each notification through libnotify, one call at a time: a mutex covers the first-use
 * set-up, the building of the notification and its showing. The factory hands out the private
 * class as a plain Notifier, so its callers need no libnotify type.
 */
#include "core/os/notifications/linux/desktop_notifier.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace core::os {
namespace {

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

  Status notify(const std::string& title, const std::optional<std::string>& body) override {
    std::lock_guard lock(mutex_);
    // libnotify keeps one application name per process; set it once.
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) return fail("notifications are unavailable");
    NotifyNotification* n = notify_notification_new(title.c_str(), body ? body->c_str() : nullptr, nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    // Dropped before the result is looked at, so success and failure both release it; error is a
    // separate allocation and stays readable.
    g_object_unref(n);
    if (shown) return {};
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail("notification not shown: " + text);
  }

 private:
  std::string app_name_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name) {
  return std::make_unique<DesktopNotifier>(std::move(app_name));
}

}  // namespace core::os
