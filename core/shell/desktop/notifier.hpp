#pragma once
// Desktop notifications (the freedesktop notification service over D-Bus,
// through libnotify). Safe to call from any thread.

#include <memory>
#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace core::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Status notify(const std::string& title, const std::optional<std::string>& body) = 0;
};

// `app_name` is what the notification service shows as the sender. This
// one is linked into the desktop toolkit; programs use
// make_desktop_notifier() of toolkit.hpp.
std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name);

}  // namespace core::shell
