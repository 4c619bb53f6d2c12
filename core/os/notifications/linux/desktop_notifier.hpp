#pragma once
// Notifications through the freedesktop notification service over D-Bus
// (libnotify).

#include <memory>
#include <string>

#include "core/os/notifications/notifier.hpp"

namespace core::os {

// `app_name` is what the notification service shows as the sender.
std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name);

}  // namespace core::os
